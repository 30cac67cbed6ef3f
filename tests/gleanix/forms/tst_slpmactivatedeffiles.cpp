// The definition-file activation the UGUD screen relies on: a job in two steps whose
// signals arrive later, that really (re)defines the NC's global user data, and that
// ends with a code instead of activating a file that does not parse.

#include "NcTestInstallation.h"

#include <NcErrors.h>
#include <SlPmActivateDefFiles.h>
#include <VirtualNc.h>

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The NC's own name for the file that writeUgud() puts under vnc/nc of the installation. Both
// spellings have to lead to the same file, or the service would not find what a test wrote.
const QString UgudFile = QStringLiteral("//NC/DEF.DIR/UGUD.DEF");
const QString TvxFile = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_FILE");
const QString TvxVar = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VAR[3]");

// A variable counts as present when a read returns NcError::Ok; the value itself is dropped.
// Whatever other code the read returns counts as absent.
bool exists(const QString &address)
{
    QVariant value;
    return CVirtualNc::instance()->read(address, value) == NcError::Ok;
}

} // namespace

// QtTest calls init() and cleanup() around each test function and each data row, so a test starts
// with a new installation and a new service, and definitions activated by one test are not there
// to satisfy exists() in the next.
class TestSlPmActivateDefFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void activatesInTwoLaterSteps();
    void redefinitionKeepsValues();
    void fileThatDoesNotParseCompletesWithItsCode_data();
    void fileThatDoesNotParseCompletesWithItsCode();
    void refusesCallsOutOfTurn();
    void cancelEndsTheJob();

private:
    void writeUgud(const QByteArray &content);
    // Runs a whole job; false when a step is refused.
    bool activate(QVector<long> &errCodes);

    std::unique_ptr<CNcTestInstallation> m_pInstallation;
    std::unique_ptr<SlPmActivateDefFiles> m_pService;
};

// The installation is started before the service is built. When startInstance() fails, QVERIFY
// leaves the function at once, m_pService stays empty, and QtTest does not run the test function
// that would use it.
void TestSlPmActivateDefFiles::init()
{
    m_pInstallation = std::make_unique<CNcTestInstallation>();
    QVERIFY(m_pInstallation->startInstance());
    m_pService = std::make_unique<SlPmActivateDefFiles>();
}

// Tears down in the reverse order of init(): the service goes while the virtual NC still exists,
// then the NC instance, then its installation. keepOnFailure() has to come before the last reset,
// which destroys the object it is called on.
void TestSlPmActivateDefFiles::cleanup()
{
    m_pService.reset();
    CVirtualNc::resetInstance();
    m_pInstallation->keepOnFailure();
    m_pInstallation.reset();
}

void TestSlPmActivateDefFiles::writeUgud(const QByteArray &content)
{
    m_pInstallation->writeFile(QStringLiteral("vnc/nc/DEF.DIR/UGUD.DEF"), content);
}

// Chains the two steps by handing the file list from JobData to ActivateDefinitionFiles(). The
// spies are attached before the first call so that no signal is missed, and wait() runs the event
// loop until one arrives or its time is up. A job that completes the second step with error codes
// still gives true, with the codes in errCodes; a cancelled job, or one that ends before JobData,
// gives false.
bool TestSlPmActivateDefFiles::activate(QVector<long> &errCodes)
{
    QSignalSpy data(m_pService.get(), &SlPmActivateDefFiles::JobData);
    QSignalSpy completed(m_pService.get(), &SlPmActivateDefFiles::JobCompleted);
    if (!m_pService->CheckForDefinitionFiles({UgudFile}) || !data.wait())
        return false;
    if (!m_pService->ActivateDefinitionFiles(data.at(0).at(0).toStringList(), 3) || !completed.wait())
        return false;
    errCodes = completed.at(0).at(0).value<QVector<long>>();
    return !completed.at(0).at(2).toBool();
}

void TestSlPmActivateDefFiles::activatesInTwoLaterSteps()
{
    writeUgud("DEF NCK INT TVX_FILE\nDEF NCK REAL TVX_VAR[10]\nM30\n");
    QSignalSpy data(m_pService.get(), &SlPmActivateDefFiles::JobData);
    QSignalSpy completed(m_pService.get(), &SlPmActivateDefFiles::JobCompleted);

    QVERIFY(m_pService->CheckForDefinitionFiles({UgudFile}));
    // Nothing has arrived yet because the check reports from the event loop, after the call has
    // returned.
    QCOMPARE(data.count(), 0);
    QVERIFY(m_pService->isJobRunning());
    QVERIFY(data.wait());
    QCOMPARE(data.at(0).at(0).toStringList(), QStringList{UgudFile});
    QCOMPARE(data.at(0).at(1).toString(), QString());  // nothing defined yet
    // The first step checks without defining: TVX_FILE must not exist before the activation has
    // completed.
    QVERIFY(!exists(TvxFile));

    QVERIFY(m_pService->ActivateDefinitionFiles({UgudFile}, 3));
    QCOMPARE(completed.count(), 0);
    QVERIFY(completed.wait());
    // An empty code list stands for success, and false in argument 2 says that the job was not
    // cancelled.
    QCOMPARE(completed.at(0).at(0).value<QVector<long>>(), QVector<long>{});
    QCOMPARE(completed.at(0).at(2).toBool(), false);
    QVERIFY(!m_pService->isJobRunning());
    QVERIFY(exists(TvxFile));
    QVERIFY(exists(TvxVar));
    QCOMPARE(data.count(), 1);
}

void TestSlPmActivateDefFiles::redefinitionKeepsValues()
{
    writeUgud("DEF NCK INT TVX_FILE\nDEF NCK REAL TVX_VAR[10]\nM30\n");
    QVector<long> errCodes;
    QVERIFY(activate(errCodes));
    QCOMPARE(CVirtualNc::instance()->write(TvxVar, 2.5), NcError::Ok);

    // Three outcomes in one file: TVX_VAR stays but moves to the first line, TVX_FILE is dropped,
    // MY_I is new. The checks at the end expect 2.5 kept, the dropped name gone and the new one
    // readable.
    writeUgud("DEF NCK REAL TVX_VAR[10]\nDEF NCK INT MY_I\nM30\n");
    QSignalSpy data(m_pService.get(), &SlPmActivateDefFiles::JobData);
    QVERIFY(m_pService->CheckForDefinitionFiles({UgudFile}));
    QVERIFY(data.wait());
    // The existing data name what the block defines before the new activation.
    QVERIFY(data.at(0).at(1).toString().contains(QStringLiteral("TVX_FILE"), Qt::CaseInsensitive));
    QSignalSpy completed(m_pService.get(), &SlPmActivateDefFiles::JobCompleted);
    QVERIFY(m_pService->ActivateDefinitionFiles({UgudFile}, 3));
    QVERIFY(completed.wait());

    QVariant value;
    QCOMPARE(CVirtualNc::instance()->read(TvxVar, value), NcError::Ok);
    QCOMPARE(value.toDouble(), 2.5);
    QVERIFY(!exists(TvxFile));
    QVERIFY(exists(QStringLiteral("/NC/_N_NC_GD3_ACX/MY_I")));
}

void TestSlPmActivateDefFiles::fileThatDoesNotParseCompletesWithItsCode_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("file");
    QTest::addColumn<long>("code");
    // The first line is valid and would define TVX_FILE; the second names an unknown type. One bad
    // line has to keep the good one from being defined.
    QTest::newRow("syntax error") << QByteArray("DEF NCK INT TVX_FILE\nDEF NCK INTEGER X\nM30\n") << UgudFile
                                  << long(NcError::DefinitionSyntax);
    // Empty content makes the test skip writeUgud(), so no UGUD.DEF is written for this row and
    // the next.
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("//NC/DEF.DIR/GUD7.DEF")
                                  << long(NcError::NotFound);
    QTest::newRow("no definition file") << QByteArray() << QStringLiteral("//NC/MPF.DIR/MAIN.MPF")
                                        << long(NcError::NotADefinitionFile);
}

void TestSlPmActivateDefFiles::fileThatDoesNotParseCompletesWithItsCode()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, file);
    QFETCH(long, code);
    if (!content.isEmpty())
        writeUgud(content);
    QSignalSpy data(m_pService.get(), &SlPmActivateDefFiles::JobData);
    QSignalSpy completed(m_pService.get(), &SlPmActivateDefFiles::JobCompleted);

    QVERIFY(m_pService->CheckForDefinitionFiles({file}));
    // JobCompleted arrives although ActivateDefinitionFiles() is not called: a file that fails the
    // check ends the job in the first step, without JobData.
    QVERIFY(completed.wait());
    QCOMPARE(completed.at(0).at(0).value<QVector<long>>(), QVector<long>{code});
    QCOMPARE(completed.at(0).at(1).toStringList().size(), 1);
    QCOMPARE(completed.at(0).at(2).toBool(), false);
    QCOMPARE(data.count(), 0);
    QVERIFY(!exists(TvxFile));
    QVERIFY(!m_pService->isJobRunning());
}

void TestSlPmActivateDefFiles::refusesCallsOutOfTurn()
{
    writeUgud("DEF NCK INT TVX_FILE\nM30\n");
    QVERIFY(!m_pService->ActivateDefinitionFiles({UgudFile}, 3));  // no job
    // An empty list must not start a job, otherwise the first CheckForDefinitionFiles() with a
    // file below would be refused.
    QVERIFY(!m_pService->CheckForDefinitionFiles({}));

    QSignalSpy data(m_pService.get(), &SlPmActivateDefFiles::JobData);
    QVERIFY(m_pService->CheckForDefinitionFiles({UgudFile}));
    QVERIFY(!m_pService->CheckForDefinitionFiles({UgudFile}));  // still checking
    QVERIFY(data.wait());
    QVERIFY(!m_pService->ActivateDefinitionFiles({UgudFile}, 1));
    QVERIFY(!m_pService->ActivateDefinitionFiles({}, 3));
    QVERIFY(!exists(TvxFile));

    // The job still waits for its activation after the refusals.
    QSignalSpy completed(m_pService.get(), &SlPmActivateDefFiles::JobCompleted);
    QVERIFY(m_pService->ActivateDefinitionFiles({UgudFile}, 3));
    QVERIFY(completed.wait());
    QVERIFY(exists(TvxFile));
}

void TestSlPmActivateDefFiles::cancelEndsTheJob()
{
    writeUgud("DEF NCK INT TVX_FILE\nM30\n");
    QVERIFY(!m_pService->CancelJob());
    QSignalSpy data(m_pService.get(), &SlPmActivateDefFiles::JobData);
    QSignalSpy completed(m_pService.get(), &SlPmActivateDefFiles::JobCompleted);
    QVERIFY(m_pService->CheckForDefinitionFiles({UgudFile}));
    // The cancel comes before the event loop has run, so the check has not reported yet. The job
    // then ends through JobCompleted with true in argument 2, and a later activation is refused
    // because no job is left.
    QVERIFY(m_pService->CancelJob());
    QVERIFY(completed.wait());
    QCOMPARE(completed.at(0).at(2).toBool(), true);
    QCOMPARE(data.count(), 0);
    QVERIFY(!m_pService->ActivateDefinitionFiles({UgudFile}, 3));
    QVERIFY(!exists(TvxFile));
}

// The guiless main creates a QCoreApplication, whose event loop the later signals and
// QSignalSpy::wait() need.
QTEST_GUILESS_MAIN(TestSlPmActivateDefFiles)
#include "tst_slpmactivatedeffiles.moc"
