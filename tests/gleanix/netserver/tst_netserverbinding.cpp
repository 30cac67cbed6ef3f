// Starting the network server: each way the start fails leaves the server stopped and
// logs why, in the words the operator finds in the log; a disabled server loads and logs
// nothing; what the binding hands a started library (the callback table, the axes, a log
// file's request) is what the library expects.

#include "LogCapture.h"
#include "NetServerBinding.h"
#include "OrloNetServerCallback.h"
#include "OrloServerStubRecord.h"

#include <QFile>
#include <QLibrary>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

class TestNetServerBinding : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void startFailuresAreLogged_data();
    void startFailuresAreLogged();
    void disabledServerLoadsAndLogsNothing();
    void startedLibraryGetsTheWholeTable();
    void axisPositionsCutToTheLibrarysBuffers();
    void logFileWithoutPathOrPeersIsNotSent();

private:
    // Starts the binding on the recording stand-in; its record, null when that fails.
    OrloStubRecordType *startRecording(QTemporaryDir &appl);
};

// Runs after a test that stopped at a failed check as well, so a started server does not carry
// over into the next test.
void TestNetServerBinding::cleanup()
{
    StopNetServer();
}

OrloStubRecordType *TestNetServerBinding::startRecording(QTemporaryDir &appl)
{
    // ORLO_STUB_RECORD is the path of the built library here, while in the library's own source it
    // is the switch that selects the recording build. The link gives it the name the binding looks
    // for in the application folder. That folder belongs to the caller, so that it outlives this
    // function.
    if (!QFile::link(QStringLiteral(ORLO_STUB_RECORD), appl.filePath(QStringLiteral("libOrloNetServer.so"))))
        return nullptr;
    if (!InitNetServer(appl.path()) || !StartNetServer(true, QStringLiteral("127.0.0.1"), 8510))
        return nullptr;
    // The binding's library is loaded: this resolves in the same loaded file.
    using RecordFn = OrloStubRecordType *(*)();
    // Destroying the temporary QLibrary does not unload the library, so the function and the
    // record it points to stay usable while the binding keeps the library loaded.
    auto record = reinterpret_cast<RecordFn>(
        QLibrary(appl.filePath(QStringLiteral("libOrloNetServer.so"))).resolve("OrloStubRecord"));
    return record ? record() : nullptr;
}

void TestNetServerBinding::startFailuresAreLogged_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("errInfo");  // a pattern
    // An empty library name means that no link is made and the folder stays empty. The last row
    // uses the real server library, which has to fail on the occupied port with the same text as
    // the one that always refuses.
    QTest::newRow("no library") << QString() << "Cannot load library .*libOrloNetServer\\.so.*";
    QTest::newRow("no CreateInstance") << ORLO_STUB_NOCREATE << "CreateInstance not found";
    QTest::newRow("no StartServer") << ORLO_STUB_NOSTART << "StartServer not found";
    QTest::newRow("StartServer refuses") << ORLO_STUB_REFUSES << "Failed to call StartServer";
    QTest::newRow("port taken") << ORLO_SERVER_LIBRARY << "Failed to call StartServer";
}

void TestNetServerBinding::startFailuresAreLogged()
{
    QFETCH(QString, library);
    QFETCH(QString, errInfo);
    QTemporaryDir appl;
    if (!library.isEmpty())
        QVERIFY(QFile::link(library, appl.filePath(QStringLiteral("libOrloNetServer.so"))));
    QTcpServer taken;
    // Port 0 lets the system choose a free port. The listener holds it to the end of the test, so
    // the real server cannot bind it.
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    CLogCapture log;
    QVERIFY(InitNetServer(appl.path()));

    QVERIFY(!StartNetServer(true, QStringLiteral("127.0.0.1"), taken.serverPort()));
    QVERIFY(!IsServerRunning());
    StopNetServer();
    const QStringList errors = log.takeTexts().filter(QRegularExpression(QStringLiteral("^ERR ")));
    QCOMPARE(errors.size(), 1);
    // errInfo goes in unescaped because the rows give patterns. The anchors make sure that nothing
    // follows the reason in the log line.
    const QRegularExpression expected(
        QStringLiteral("^ERR Cannot start ORLO Net Server\\. ErrInfo=%1$").arg(errInfo));
    QVERIFY2(expected.match(errors.first()).hasMatch(), qPrintable(errors.first()));
}

void TestNetServerBinding::disabledServerLoadsAndLogsNothing()
{
    QTemporaryDir appl;
    QVERIFY(QFile::link(QStringLiteral(ORLO_STUB_RECORD), appl.filePath(QStringLiteral("libOrloNetServer.so"))));
    CLogCapture log;
    QVERIFY(InitNetServer(appl.path()));
    // A disabled server counts as a successful start, although nothing runs afterwards.
    QVERIFY(StartNetServer(false, QStringLiteral("127.0.0.1"), 8510));
    QVERIFY(!IsServerRunning());
    QVERIFY(!QLibrary(appl.filePath(QStringLiteral("libOrloNetServer.so"))).isLoaded());
    QVERIFY(!NotifyJournal(QStringLiteral("/j.cna")));
    StopNetServer();
    QCOMPARE(log.takeTexts(), QStringList());
}

void TestNetServerBinding::startedLibraryGetsTheWholeTable()
{
    QTemporaryDir appl;
    CLogCapture log;
    OrloStubRecordType *record = startRecording(appl);
    QVERIFY(record);
    QVERIFY(IsServerRunning());
    // The record starts with -1 in both counts, so a table that was never handed over fails here
    // instead of passing as zero null entries.
    QCOMPARE(record->callbackCount, OrloCallbackCount);
    QCOMPARE(record->nullCallbacks, 0);
    QCOMPARE(log.takeTexts(), QStringList{QStringLiteral("INF Start ORLO Net Server succeeded. Address=127.0.0.1:8510")});
}

void TestNetServerBinding::axisPositionsCutToTheLibrarysBuffers()
{
    QTemporaryDir appl;
    OrloStubRecordType *record = startRecording(appl);
    QVERIFY(record);
    QList<AxisInfoType> axes;
    // One axis more than the 30 that are passed on, each name 21 characters long:
    // AXIS00_LONGER_THAN_15 has to arrive as AXIS00_LONGER_T, its first 15. The positions 0.5, 1.5
    // and so on show that names and values stay paired.
    for (int i = 0; i < 31; ++i)
        axes.append(AxisInfoType{i, 0, QStringLiteral("AXIS%1_LONGER_THAN_15").arg(i, 2, 10, QLatin1Char('0')), i + 0.5});
    QVERIFY(NotifyAxisPos(axes));
    QCOMPARE(record->axisCount, 30);
    for (int i = 0; i < 30; ++i) {
        QCOMPARE(QByteArray(record->axisNames[i]), axes.at(i).name.toLocal8Bit().left(15));
        QCOMPARE(record->axisPositions[i], i + 0.5);
    }
    QVERIFY(!NotifyAxisPos({}));
}

void TestNetServerBinding::logFileWithoutPathOrPeersIsNotSent()
{
    QTemporaryDir appl;
    OrloStubRecordType *record = startRecording(appl);
    QVERIFY(record);
    // The recording library would accept the first call, which has a peer, and refuse the second
    // by itself. The count of 0 below proves that the binding turned both away before calling it.
    QVERIFY(!NotifyLogFile(QString(), {QStringLiteral("ipv4:127.0.0.1:1")}));
    QVERIFY(!NotifyLogFile(QStringLiteral("/logs/Gleanix.log"), {}));
    QCOMPARE(record->logFileCalls, 0);
    QVERIFY(NotifyLogFile(QStringLiteral("/logs/Gleanix.log"), {QStringLiteral("ipv4:127.0.0.1:1")}));
    QCOMPARE(record->logFileCalls, 1);
}

QTEST_GUILESS_MAIN(TestNetServerBinding)
#include "tst_netserverbinding.moc"
