/*
 * Checks the logical drives of an NC installation from their JSON declaration up to the signals
 * sent when one is mounted or unmounted. init() builds a fresh installation for each test run and
 * publishes its path through CHmiInstallDirectory, a process-wide setting that cleanup() clears
 * again. The mount tests register paths with SlQFileSvc, attach signal spies, call
 * CLogicalDriveTable::setMounted and then let the event loop deliver the notifications. The
 * refusal tests are table-driven: a _data method supplies the rows and its partner runs once per
 * row.
 */
#include "GleanixLayout.h"
#include "NcTestInstallation.h"

#include <HmiInstallDirectory.h>
#include <LogicalDriveTable.h>
#include <SlPmHelper.h>
#include <SlPmLogicalDrive.h>
#include <SlQFileSvc.h>
#include <VirtualNc.h>

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

namespace {

// The paths are relative to the installation. init() creates no folder for media/ftp, which makes
// Transfer the unmounted drive. SMB stands in capitals here, while listsTheDeclaredDrives()
// expects smb back.
const QByteArray Declaration = R"({
  "drives": [
    {"displayText": "SL_PM_SK_LOCAL_TCU_USB", "symbolicName": "USB", "path": "media/usb", "kind": "tcu"},
    {"displayText": "Network reports", "symbolicName": "NET1", "path": "media/net", "kind": "net", "netType": "SMB"},
    {"displayText": "Transfer", "symbolicName": "FTP1", "path": "media/ftp", "kind": "net", "netType": "ftp"}
  ]
})";

} // namespace

// The installation's logical drives: their declaration, plugging a stick in and out
// and the notifications the file service passes on.
class TestLogicalDrives final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsTheDeclaredDrives();
    void noDeclarationMeansNoDrives();
    void refusesABadDeclaration_data();
    void refusesABadDeclaration();
    void unplugsAndPlugsInAStickWithItsContent();
    void notifiesRegisteredClientsOnly();
    void dropsNotificationsAfterUnregistering();
    void refusesWhatIsNoDeclaredDriveChange_data();
    void refusesWhatIsNoDeclaredDriveChange();

private:
    QString usbPath() const { return m_installation->path() + QStringLiteral("/media/usb"); }
    QString netPath() const { return m_installation->path() + QStringLiteral("/media/net"); }
    QList<SlPmLogicalDrive*> drives(long expected = SlPmHelper::NoError) const;

    // Members are destroyed in reverse order, so the installation declared first outlives the file
    // service working on its folders.
    std::unique_ptr<CNcTestInstallation> m_installation;
    std::unique_ptr<SlQFileSvc> m_files;
};

void TestLogicalDrives::init()
{
    m_installation = std::make_unique<CNcTestInstallation>();
    QVERIFY(m_installation->startInstance());
    // Tests that need another declaration overwrite or remove this same file.
    m_installation->writeFile(QLatin1String(GleanixLayout::HmiCfgDir) + QStringLiteral("/logdrive.json"), Declaration);
    QVERIFY(QDir().mkpath(usbPath()) && QDir().mkpath(netPath()));
    // Code that gets no path argument, such as SlPmHelper::createLogicalDriveData, finds the
    // installation through this setting.
    CHmiInstallDirectory::set(m_installation->path());
    m_files = std::make_unique<SlQFileSvc>();
    QCOMPARE(m_files->init(), 0L);
}

void TestLogicalDrives::cleanup()
{
    // The service ends while its installation still exists. The process-wide path and NC instance
    // are then reset so that nothing carries over into the next test, and the installation goes
    // last.
    m_files->fini();
    m_files.reset();
    CHmiInstallDirectory::set(QString());
    CVirtualNc::resetInstance();
    m_installation->keepOnFailure();
    m_installation.reset();
}

// The caller owns the returned drives and frees them with qDeleteAll. A result other than the
// expected one is logged with its messages but does not fail the test: QCOMPARE leaves its
// function with a plain return, which a function returning a list cannot contain.
QList<SlPmLogicalDrive*> TestLogicalDrives::drives(long expected) const
{
    QList<SlPmLogicalDrive*> list;
    QStringList messages;
    const long result = SlPmHelper::createLogicalDriveData(list, messages);
    if (result != expected) {
        qWarning() << "createLogicalDriveData" << result << messages;
    }
    return list;
}

void TestLogicalDrives::listsTheDeclaredDrives()
{
    const QList<SlPmLogicalDrive*> list = drives();
    QCOMPARE(list.size(), 3);
    const SlPmLogicalDrive* pUsb = list.at(0);
    QCOMPARE(pUsb->displayText(true), QStringLiteral("SL_PM_SK_LOCAL_TCU_USB"));
    // The flag selects the text: true gives the declared displayText unchanged, false gives USB
    // for this drive.
    QCOMPARE(pUsb->displayText(false), QStringLiteral("USB"));
    QCOMPARE(pUsb->symbolicName(), QStringLiteral("USB"));
    // The declared media/usb comes back as an absolute path below the installation.
    QCOMPARE(pUsb->eesPath(), usbPath());
    QVERIFY(pUsb->isEESTcu());
    QVERIFY(!pUsb->isNet());
    QVERIFY(pUsb->isMounted());
    QCOMPARE(pUsb->netDriveType(), QString());

    const SlPmLogicalDrive* pNet = list.at(1);
    QCOMPARE(pNet->displayText(true), QStringLiteral("Network reports"));
    QCOMPARE(pNet->eesPath(), netPath());
    QVERIFY(!pNet->isEESTcu());
    QVERIFY(pNet->isNet());
    QCOMPARE(pNet->netDriveType(), QStringLiteral("smb"));
    QVERIFY(pNet->isMounted());
    // Its folder is not there: the drive is not mounted.
    QCOMPARE(list.at(2)->netDriveType(), QStringLiteral("ftp"));
    QVERIFY(!list.at(2)->isMounted());
    qDeleteAll(list);
}

void TestLogicalDrives::noDeclarationMeansNoDrives()
{
    // The removal must succeed, which also proves that declarationFile() names the very file
    // init() wrote. A missing declaration and, further down, an unset install directory both count
    // as no drives.
    QVERIFY(QFile::remove(CLogicalDriveTable::declarationFile(m_installation->path())));
    QVERIFY(drives().isEmpty());
    CHmiInstallDirectory::set(QString());
    QVERIFY(drives().isEmpty());
}

void TestLogicalDrives::refusesABadDeclaration_data()
{
    // The rows run from broken syntax to broken rules: a list that is a number, an entry without a
    // path, a kind that is neither tcu nor net, a net drive lacking its netType, and a stick that
    // has one.
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("no json") << QByteArray("[drives");
    QTest::newRow("no list") << QByteArray(R"({"drives": 3})");
    QTest::newRow("no path") << QByteArray(R"({"drives": [{"symbolicName": "USB", "kind": "tcu"}]})");
    QTest::newRow("unknown kind") << QByteArray(R"({"drives": [{"symbolicName": "USB", "path": "u", "kind": "cd"}]})");
    QTest::newRow("net without type") << QByteArray(R"({"drives": [{"symbolicName": "N", "path": "n", "kind": "net"}]})");
    QTest::newRow("type of a stick") << QByteArray(R"({"drives": [{"symbolicName": "U", "path": "u", "kind": "tcu", "netType": "smb"}]})");
}

void TestLogicalDrives::refusesABadDeclaration()
{
    QFETCH(QByteArray, content);
    m_installation->writeFile(QLatin1String(GleanixLayout::HmiCfgDir) + QStringLiteral("/logdrive.json"), content);
    QList<SlPmLogicalDrive*> list;
    QStringList messages;
    QCOMPARE(SlPmHelper::createLogicalDriveData(list, messages), SlPmHelper::ErrDriveDeclaration);
    QVERIFY(list.isEmpty());
    // The size is checked before first() is called, since QCOMPARE leaves the test on a mismatch
    // and first() needs a non-empty list.
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().contains(QStringLiteral("logdrive.json")));
}

void TestLogicalDrives::unplugsAndPlugsInAStickWithItsContent()
{
    // This file shows later that the stick's content survives being unplugged and plugged in
    // again.
    m_installation->writeFile(QStringLiteral("media/usb/LOGS/Gleanix.log"), "line\n");
    QCOMPARE(m_files->registerForDriveNotifications({usbPath()}), 0L);
    QSignalSpy mounted(m_files.get(), &SlQFileSvc::driveMounted);
    QSignalSpy unmounted(m_files.get(), &SlQFileSvc::driveUnmounted);

    QString drivePath;
    QString errInfo;
    // The drive is named by its declared relative path here and by its absolute path when it is
    // plugged in again; setMounted takes both and returns the absolute one in drivePath.
    QVERIFY2(CLogicalDriveTable::setMounted(m_installation->path(), QStringLiteral("media/usb"), false, drivePath, errInfo),
             qPrintable(errInfo));
    QCOMPARE(drivePath, usbPath());
    // Notifications arrive through the event loop, so QTRY_COMPARE keeps processing events until
    // the count fits or its time runs out.
    QTRY_COMPARE(unmounted.count(), 1);
    QCOMPARE(unmounted.at(0).at(0).toString(), usbPath());
    QCOMPARE(mounted.count(), 0);
    QVector<NodeInfo> nodes;
    // An unplugged stick cannot be listed: the call must return an error, not an empty folder.
    QVERIFY(m_files->listFolder(usbPath(), nodes) != 0);
    QList<SlPmLogicalDrive*> list = drives();
    QVERIFY(!list.at(0)->isMounted());
    qDeleteAll(list);

    QVERIFY2(CLogicalDriveTable::setMounted(m_installation->path(), usbPath(), true, drivePath, errInfo),
             qPrintable(errInfo));
    QTRY_COMPARE(mounted.count(), 1);
    QCOMPARE(mounted.at(0).at(0).toString(), usbPath());
    QCOMPARE(m_files->listFolder(usbPath(), nodes), 0L);
    // Exactly one entry: the remounted root holds LOGS and nothing left over from the unplugging.
    QCOMPARE(nodes.size(), 1);
    QCOMPARE(nodes.first().name, QStringLiteral("LOGS"));
    QVERIFY(QFile::exists(usbPath() + QStringLiteral("/LOGS/Gleanix.log")));
    // Plugging in must not repeat the earlier unmount signal.
    QCOMPARE(unmounted.count(), 1);
}

void TestLogicalDrives::notifiesRegisteredClientsOnly()
{
    // A second service, initialised but never registered for drives, must stay silent when the
    // stick goes.
    SlQFileSvc other;
    QCOMPARE(other.init(), 0L);
    QSignalSpy otherUnmounted(&other, &SlQFileSvc::driveUnmounted);
    // The client registered the path in its own spelling, and hears it back so.
    const QString spelled = usbPath() + QStringLiteral("/");
    QCOMPARE(m_files->registerForDriveNotifications({netPath(), spelled}), 0L);
    QSignalSpy unmounted(m_files.get(), &SlQFileSvc::driveUnmounted);

    QString drivePath;
    QString errInfo;
    QVERIFY(CLogicalDriveTable::setMounted(m_installation->path(), QStringLiteral("media/usb"), false, drivePath, errInfo));
    QTRY_COMPARE(unmounted.count(), 1);
    // The signal carries the trailing slash of the registration, not the plain usbPath() that
    // setMounted works out.
    QCOMPARE(unmounted.at(0).at(0).toString(), spelled);
    QCOMPARE(otherUnmounted.count(), 0);
    other.fini();
}

void TestLogicalDrives::dropsNotificationsAfterUnregistering()
{
    QCOMPARE(m_files->registerForDriveNotifications({usbPath()}), 0L);
    QSignalSpy unmounted(m_files.get(), &SlQFileSvc::driveUnmounted);
    QSignalSpy mounted(m_files.get(), &SlQFileSvc::driveMounted);
    QString drivePath;
    QString errInfo;
    // No event loop runs between this change and the unregistering below, so its notification has
    // not been delivered yet.
    QVERIFY(CLogicalDriveTable::setMounted(m_installation->path(), QStringLiteral("media/usb"), false, drivePath, errInfo));
    // Still pending when the client leaves.
    QCOMPARE(m_files->unregisterFromDriveNotifications(), 0L);
    // Nobody is registered at this moment, so this change must not show up after the next
    // registration either.
    QVERIFY(CLogicalDriveTable::setMounted(m_installation->path(), QStringLiteral("media/usb"), true, drivePath, errInfo));
    QCOMPARE(m_files->registerForDriveNotifications({netPath()}), 0L);
    QVERIFY(CLogicalDriveTable::setMounted(m_installation->path(), QStringLiteral("media/net"), false, drivePath, errInfo));
    // Three changes were made: stick out, stick in, network drive out. Only the last may arrive; a
    // leftover from the stick would raise a count or put usbPath() first.
    QTRY_COMPARE(unmounted.count(), 1);
    QCOMPARE(unmounted.at(0).at(0).toString(), netPath());
    QCOMPARE(mounted.count(), 0);
}

void TestLogicalDrives::refusesWhatIsNoDeclaredDriveChange_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("mount");
    QTest::addColumn<QString>("error");
    // init() creates media/usb but not media/ftp, so the first two rows ask for the state the
    // drive already has. The other two name no declared drive: media is merely the parent folder
    // of the drives, and ../media/usb leads out of the installation.
    QTest::newRow("mounted already") << QStringLiteral("media/usb") << true << QStringLiteral("is mounted already");
    QTest::newRow("not mounted") << QStringLiteral("media/ftp") << false << QStringLiteral("is not mounted");
    QTest::newRow("not declared") << QStringLiteral("media") << false << QStringLiteral("no drive is declared");
    QTest::newRow("outside") << QStringLiteral("../media/usb") << false << QStringLiteral("no drive is declared");
}

void TestLogicalDrives::refusesWhatIsNoDeclaredDriveChange()
{
    QFETCH(QString, path);
    QFETCH(bool, mount);
    QFETCH(QString, error);
    QCOMPARE(m_files->registerForDriveNotifications({usbPath(), netPath()}), 0L);
    QSignalSpy unmounted(m_files.get(), &SlQFileSvc::driveUnmounted);
    QSignalSpy mounted(m_files.get(), &SlQFileSvc::driveMounted);
    QString drivePath;
    QString errInfo;
    QVERIFY(!CLogicalDriveTable::setMounted(m_installation->path(), path, mount, drivePath, errInfo));
    QVERIFY2(errInfo.contains(error), qPrintable(errInfo));
    // A refused change must leave the folders where they were, including the parent folder that
    // one row names.
    QVERIFY(QFileInfo(usbPath()).isDir());
    QVERIFY(QFileInfo(m_installation->path() + QStringLiteral("/media")).isDir());
    // QTRY_COMPARE would be no use for an expected zero, as it passes at once. Pending events are
    // delivered first and the counts read afterwards.
    QCoreApplication::processEvents();
    QCOMPARE(unmounted.count() + mounted.count(), 0);
}

// The tests need an event loop for the signals but no widgets, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestLogicalDrives)
#include "tst_logicaldrives.moc"
