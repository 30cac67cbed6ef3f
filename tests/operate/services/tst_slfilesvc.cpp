/*
 * Exercises the file service SlQFileSvc on a virtual NC: copying, moving, selecting, path
 * conversion and listing. Most calls answer at once with a code, 0 for success, whereas
 * listFolderEx hands out a request id and reports later through listCompleted or canceled. The
 * fixture keeps one initialised service in m_files, which is destroyed before the NC; tests of the
 * init and fini rules create services of their own. Asynchronous tests attach a recorder first,
 * start the listings and then let the event loop run.
 */
#include "NcTestInstallation.h"

#include <SlQFileSvc.h>

#include <NcErrors.h>
#include <VirtualNc.h>

#include <QtTest>

#include <memory>

namespace {

// QSignalSpy cannot take the listing's non-const reference argument.
struct SListing {
    long requestId = 0;
    // Held by value, since the signal passes a reference to an array that belongs to the emitter.
    NodeInfoArray nodes;
    long error = 0;
};

// The slot holds the address of this object and stays connected as long as the service lives. A
// recorder must therefore not be copied or moved, and has to stay alive while listings can still
// complete.
class CListingRecorder final {
public:
    explicit CListingRecorder(SlQFileSvc& files)
    {
        QObject::connect(&files, &SlQFileSvc::listCompleted, &files,
                         [this](long requestId, NodeInfoArray& nodes, long error) {
                             listings.append(SListing{requestId, nodes, error});
                         });
    }
    // In the order of completion, which the tests compare with the order of the requests.
    QVector<SListing> listings;
};

} // namespace

// The file service on the virtual NC: its operations, codes and the
// asynchronous listing.
class TestSlFileSvc final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void needsInitBeforeUse();
    void copiesChecksAndConvertsPaths();
    void passesTheNcCodesThrough();
    void selectsPrograms();
    void listsFolders();
    void completesListingsAfterTheCall();
    void reportsListingErrorsOnCompletion();
    void cancelsListings();
    void finiCancelsPendingListings();
    void listsFixedDisks();

private:
    // Writes a file below local/ of the installation, outside the NC's file tree, and returns the
    // path to use as a copy source.
    QString localFile(const QString& name, const QByteArray& content) const;

    std::unique_ptr<CNcTestInstallation> m_installation;
    std::unique_ptr<SlQFileSvc> m_files;
};

void TestSlFileSvc::init()
{
    m_installation = std::make_unique<CNcTestInstallation>();
    QVERIFY(m_installation->startInstance());
    m_files = std::make_unique<SlQFileSvc>();
    QCOMPARE(m_files->init(), 0L);
}

void TestSlFileSvc::cleanup()
{
    // The service goes before the NC it works on, and the installation last.
    m_files.reset();
    CVirtualNc::resetInstance();
    m_installation->keepOnFailure();
    m_installation.reset();
}

QString TestSlFileSvc::localFile(const QString& name, const QByteArray& content) const
{
    return m_installation->writeFile(QStringLiteral("local/") + name, content);
}

void TestSlFileSvc::needsInitBeforeUse()
{
    // A separate service, because m_files has already been initialised by the fixture.
    SlQFileSvc files;
    bool exists = false;
    QCOMPARE(files.exist(QStringLiteral("//NC/MPF.DIR"), exists), NcError::NotInitialised);
    QCOMPARE(files.fini(), NcError::NotInitialised);
    QCOMPARE(files.init(), 0L);
    // A second init gets the same code as a call before init: it stands for a wrong init state in
    // either direction.
    QCOMPARE(files.init(), NcError::NotInitialised);
    QCOMPARE(files.exist(QStringLiteral("//NC/MPF.DIR"), exists), 0L);
    QVERIFY(exists);
    QCOMPARE(files.fini(), 0L);
    QCOMPARE(files.exist(QStringLiteral("//NC/MPF.DIR"), exists), NcError::NotInitialised);
    // Again after fini, as a file browser does on every show.
    QCOMPARE(files.init(), 0L);
    QCOMPARE(files.fini(), 0L);

    CVirtualNc::resetInstance();
    QCOMPARE(files.init(), NcError::NotRunning);
    // m_files is still initialised, so here the code is about the NC that is gone, not about the
    // service.
    QCOMPARE(m_files->exist(QStringLiteral("//NC/MPF.DIR"), exists), NcError::NotRunning);
}

void TestSlFileSvc::copiesChecksAndConvertsPaths()
{
    const QString source = localFile(QStringLiteral("result.mpf"), "R1=5\n");
    QCOMPARE(m_files->createFolder(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD"), true), 0L);
    // Creates the target beforehand, so that the copy below has to overwrite an existing file; its
    // last argument true allows that.
    QCOMPARE(m_files->createFile(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF"), true), 0L);
    QCOMPARE(m_files->copyFile(source, QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF"), true), 0L);
    const QString journal = m_installation->path() + QStringLiteral("/local/Tarvex20260528101010.cnp");
    QCOMPARE(m_files->copyFile(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF"), journal, true), 0L);
    const QString finished = m_installation->path() + QStringLiteral("/local/Tarvex20260528101010.cna");
    QCOMPARE(m_files->moveFile(journal, finished, true), 0L);
    bool exists = false;
    QCOMPARE(m_files->exist(finished, exists), 0L);
    QVERIFY(exists);
    // A move leaves nothing behind at the old path.
    QCOMPARE(m_files->exist(journal, exists), 0L);
    QVERIFY(!exists);
    QCOMPARE(m_files->remove(finished), 0L);

    bool isNc = false;
    QCOMPARE(m_files->isPathNC(QStringLiteral("//NC/SPF.DIR/X.SPF"), isNc), 0L);
    QVERIFY(isNc);
    // Starts with two slashes like an NC path, so the first path element has to decide.
    QCOMPARE(m_files->isPathNC(QStringLiteral("//127.0.0.1/tarvex"), isNc), 0L);
    QVERIFY(!isNc);
    QString converted;
    // Each element loses its _N_ prefix and its last underscore becomes a dot: _N_TARVEX_WPD turns
    // into TARVEX.WPD. getRealPath() does the reverse.
    QCOMPARE(m_files->getLogicalPath(QStringLiteral("/_N_WKS_DIR/_N_TARVEX_WPD/_N_RESULT_MPF"), converted), 0L);
    QCOMPARE(converted, QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF"));
    QCOMPARE(m_files->getRealPath(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF"), converted), 0L);
    QCOMPARE(converted, QStringLiteral("/_N_WKS_DIR/_N_TARVEX_WPD/_N_RESULT_MPF"));
}

void TestSlFileSvc::passesTheNcCodesThrough()
{
    // The expected numbers below are the NC's own codes; the service must hand them on unchanged.
    const QString source = localFile(QStringLiteral("macro.spf"), "M17\n");
    QCOMPARE(m_files->copyFile(source, QStringLiteral("//NC/SPF.DIR/A_VERY_LONG_MACRO_NAME_123.SPF"), true),
             0x81501031L);
    QCOMPARE(m_files->copyFile(source, QStringLiteral("//NC/MPF.DIR/MAIN.MPF"), true), 0L);
    QCOMPARE(m_files->select(QStringLiteral("//NC/MPF.DIR/MAIN.MPF"), 1), 0L);
    // From here on MAIN.MPF is the running program, which needs the copy and the selection above.
    QCOMPARE(CVirtualNc::instance()->startProgram(), 0L);
    // The running program cannot be replaced, even with overwriting allowed.
    QCOMPARE(m_files->copyFile(source, QStringLiteral("//NC/MPF.DIR/MAIN.MPF"), true), 0x8300c4bcL);
    // Without permission to overwrite, the existing file is reported first, before it matters that
    // the program is running.
    QCOMPARE(m_files->copyFile(source, QStringLiteral("//NC/MPF.DIR/MAIN.MPF"), false), NcError::AlreadyExists);
    QCOMPARE(m_files->remove(QStringLiteral("//NC/MPF.DIR/NONE.MPF")), NcError::NotFound);
}

void TestSlFileSvc::selectsPrograms()
{
    QCOMPARE(m_files->createFolder(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD"), true), 0L);
    QCOMPARE(m_files->createFile(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/FIND_SPHERE_CENTER.MPF"), false), 0L);
    // Selected in lower case although the file was created in upper case; the NC reports the
    // stored spelling below.
    QCOMPARE(m_files->select(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/find_sphere_center.mpf"), 1), 0L);
    QVariant selected;
    QCOMPARE(CVirtualNc::instance()->read(QStringLiteral("/Channel/ProgramInfo/selectedWorkPProg[u1,1]"), selected),
             0L);
    QCOMPARE(selected, QVariant(QStringLiteral("/_N_WKS_DIR/_N_TARVEX_WPD/_N_FIND_SPHERE_CENTER_MPF")));
    QString logical;
    QCOMPARE(m_files->getLogicalPath(selected.toString(), logical), 0L);
    QCOMPARE(logical, QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/FIND_SPHERE_CENTER.MPF"));
    // The second argument is the channel, and this NC does not accept channel 2.
    QCOMPARE(m_files->select(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/FIND_SPHERE_CENTER.MPF"), 2),
             NcError::InvalidChannel);
}

void TestSlFileSvc::listsFolders()
{
    // B is created before A, yet A has to come first in the listing: the order is not that of
    // creation.
    QCOMPARE(m_files->createFolder(QStringLiteral("//NC/WKS.DIR/B.WPD"), true), 0L);
    QCOMPARE(m_files->createFolder(QStringLiteral("//NC/WKS.DIR/A.WPD"), true), 0L);
    QCOMPARE(m_files->createFile(QStringLiteral("//NC/WKS.DIR/A.WPD/P.MPF"), true), 0L);
    QVector<NodeInfo> nodes;
    QCOMPARE(m_files->listFolder(QStringLiteral("//NC/WKS.DIR"), nodes), 0L);
    QCOMPARE(nodes.size(), 2);
    QCOMPARE(nodes.at(0).name, QStringLiteral("A.WPD"));
    QCOMPARE(nodes.at(0).path, QStringLiteral("//NC/WKS.DIR/A.WPD"));
    QVERIFY(nodes.at(0).isFolder);
    QVERIFY(nodes.at(0).modificationTime > 0);
    // Reuses the filled vector: a size of 1 shows that the old entries are replaced.
    QCOMPARE(m_files->listFolder(QStringLiteral("//NC/WKS.DIR/A.WPD"), nodes), 0L);
    QCOMPARE(nodes.size(), 1);
    QVERIFY(!nodes.at(0).isFolder);
    QCOMPARE(m_files->listFolder(QStringLiteral("//NC/WKS.DIR/C.WPD"), nodes), NcError::NotFound);
}

void TestSlFileSvc::completesListingsAfterTheCall()
{
    // A path outside the NC: the same calls serve both kinds.
    QCOMPARE(m_files->createFolder(QStringLiteral("//127.0.0.1/tarvex/req"), true), 0L);
    QCOMPARE(m_files->copyFile(localFile(QStringLiteral("a.req"), "4 1 0 1"), QStringLiteral("//127.0.0.1/tarvex/req/a.req"),
                               true),
             0L);
    CListingRecorder recorder(*m_files);
    // A reference, not a copy, so that it shows the listings that are added later.
    const QVector<SListing>& completed = recorder.listings;
    long first = 0;
    long second = 0;
    QCOMPARE(m_files->listFolderEx(QStringLiteral("//127.0.0.1/tarvex/req"), first), 0L);
    QCOMPARE(m_files->listFolderEx(QStringLiteral("//NC"), second), 0L);
    // 0 is the value before the call, so this proves that an id was assigned.
    QVERIFY(first != 0);
    QVERIFY(second != first);
    // Nothing completes inside the call, so a caller has its id before the answer arrives.
    QCOMPARE(completed.count(), 0);
    QTRY_COMPARE(completed.count(), 2);
    // The requests complete in the order in which they were made.
    QCOMPARE(completed.at(0).requestId, first);
    QCOMPARE(completed.at(0).error, 0L);
    QCOMPARE(completed.at(0).nodes.size(), 1);
    QCOMPARE(completed.at(0).nodes.at(0).path, QStringLiteral("//127.0.0.1/tarvex/req/a.req"));
    QCOMPARE(completed.at(0).nodes.at(0).name, QStringLiteral("a.req"));
    QCOMPARE(completed.at(1).requestId, second);
    QCOMPARE(completed.at(1).nodes.size(), 4);
}

void TestSlFileSvc::reportsListingErrorsOnCompletion()
{
    CListingRecorder recorder(*m_files);
    const QVector<SListing>& completed = recorder.listings;
    long requestId = 0;
    // The call itself succeeds for a missing folder; the error comes with the completion, along
    // with an empty array.
    QCOMPARE(m_files->listFolderEx(QStringLiteral("//127.0.0.1/tarvex/missing"), requestId), 0L);
    QTRY_COMPARE(completed.count(), 1);
    QCOMPARE(completed.at(0).error, NcError::NotFound);
    QVERIFY(completed.at(0).nodes.isEmpty());

    SlQFileSvc idle;
    // A service without init refuses directly and starts no request.
    QCOMPARE(idle.listFolderEx(QStringLiteral("//NC"), requestId), NcError::NotInitialised);
}

void TestSlFileSvc::cancelsListings()
{
    CListingRecorder recorder(*m_files);
    const QVector<SListing>& completed = recorder.listings;
    QSignalSpy canceled(m_files.get(), &SlQFileSvc::canceled);
    long dropped = 0;
    long kept = 0;
    QCOMPARE(m_files->listFolderEx(QStringLiteral("//NC"), dropped), 0L);
    QCOMPARE(m_files->listFolderEx(QStringLiteral("//NC/MPF.DIR"), kept), 0L);
    // Cancelled before the event loop runs, so the first request is still pending.
    QCOMPARE(m_files->cancel(dropped), 0L);
    QTRY_COMPARE(completed.count(), 1);
    QTRY_COMPARE(canceled.count(), 1);
    // The id sits in a variant in the spy, so both sides are brought to qlonglong for the
    // comparison.
    QCOMPARE(canceled.at(0).at(0).toLongLong(), qlonglong(dropped));
    QCOMPARE(completed.at(0).requestId, kept);
    // A completed request is forgotten and can no longer be cancelled.
    QCOMPARE(m_files->cancel(kept), NcError::UnknownRequest);
}

void TestSlFileSvc::finiCancelsPendingListings()
{
    CListingRecorder recorder(*m_files);
    QSignalSpy canceled(m_files.get(), &SlQFileSvc::canceled);
    long requestId = 0;
    QCOMPARE(m_files->listFolderEx(QStringLiteral("//NC"), requestId), 0L);
    QCOMPARE(m_files->fini(), 0L);
    // Checked without waiting: fini() emits the signal before it returns.
    QCOMPARE(canceled.count(), 1);
    QCOMPARE(canceled.at(0).at(0).toLongLong(), qlonglong(requestId));
    // Gives a listing that was left in the queue the chance to show up.
    QCoreApplication::processEvents();
    QCOMPARE(recorder.listings.count(), 0);
}

void TestSlFileSvc::listsFixedDisks()
{
    QVector<DeviceInfo> devices;
    QCOMPARE(m_files->listWindowsDevices(1, devices), 0L);
    QVERIFY(!devices.isEmpty());
    // Guarded by the check for an empty list above, as all_of is true for an empty range.
    QVERIFY(std::all_of(devices.begin(), devices.end(), [](const DeviceInfo& d) { return d.isMounted; }));
    QCOMPARE(m_files->listWindowsDevices(2, devices), NcError::NotSupported);
    // Both calls just have to be accepted; no drive notification is awaited.
    QCOMPARE(m_files->registerForDriveNotifications({QStringLiteral("/media/usb0")}), 0L);
    QCOMPARE(m_files->unregisterFromDriveNotifications(), 0L);
}

QTEST_GUILESS_MAIN(TestSlFileSvc)
#include "tst_slfilesvc.moc"
