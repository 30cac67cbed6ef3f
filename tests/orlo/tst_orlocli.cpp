// orlo-cli as a user runs it: exit codes, output and the server's error texts.
#include "ServerFixture.h"
#include "ServerLibrary.h"
#include "TestHost.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QtTest>

namespace {

// What one run of the tool left behind. The -1 default means that there was no ordinary exit:
// run() keeps it when the process did not start, did not finish in time or crashed, so a
// comparison with 0, 1 or 2 fails in those cases.
struct CRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// A port on the loopback address that nobody listens on.
QString NobodyListens()
{
    // Listening on port 0 lets the system pick a free port. The number is read before close(),
    // because a closed QTcpServer reports port 0. Nothing reserves the port afterwards, so use the
    // address soon.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// As a set, the keys compare without regard to their order, and both a missing and a surplus key
// make the comparison fail.
QSet<QString> Keys(const QJsonObject& object)
{
    const QStringList keys = object.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

} // namespace

// Runs the tool as a child process against a server that lives in this test process. One server
// serves the whole class; what differs between tests is the state of CTestHost. A test sets the
// host's answers, calls run() and compares stderr, stdout and exit code: 0 for success, 1 for a
// call that was refused or failed, 2 for a command line the tool rejects.
class TestOrloCli final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
    // _data is no test itself; it fills the table for the slot of the same name without the
    // ending.
    void commandOutput_data();
    void commandOutput();
    void failureExitCodeAndErrInfo_data();
    void failureExitCodeAndErrInfo();
    void jsonAnswerIsOneObject();
    void jsonObjectForEveryOutcome_data();
    void jsonObjectForEveryOutcome();
    void pingTellsTheServerTime();
    void unansweredMessageSaysTheBoxClosed();
    void fleetFailsWhenTheBrokerWasNeverReached();
    void requestWaitsForItsResult();
    void failedRequestTellsWhy();
    void subscribePrintsEventLines();

private:
    // An empty tokenFile or server means the fixture's own, so a test names just the one it wants
    // to be different.
    CRun run(const QStringList& arguments, const QString& tokenFile = QString(), const QString& server = QString());

    std::unique_ptr<CServerFixture> m_server;
};

void TestOrloCli::initTestCase()
{
    QString errInfo;
    // A check that fails in initTestCase() keeps Qt Test from running the test functions, so none
    // of them meets a library that did not load or a server that is not up.
    QVERIFY2(CServerLibrary::instance().load(errInfo), qPrintable(errInfo));
    m_server = std::make_unique<CServerFixture>("answer_poll_ms=20");
    QVERIFY(m_server->create());
    QVERIFY(m_server->start());
}

void TestOrloCli::init()
{
    // The host is a single instance that outlives each test. Qt Test calls init() before each data
    // row too, so what one row set does not reach the next.
    CTestHost::instance().reset();
}

CRun TestOrloCli::run(const QStringList& arguments, const QString& tokenFile, const QString& server)
{
    QProcess cli;
    // The two options for the connection go in front of the command, so that a command's own
    // options, such as --timeout, follow it unchanged.
    cli.start(QStringLiteral(ORLO_CLI), QStringList {"--server", server.isEmpty() ? m_server->server() : server,
                                                     "--token-file",
                                                     tokenFile.isEmpty() ? m_server->tokenFile() : tokenFile}
                                            + arguments);
    CRun result;
    // After a timeout or a failed start both outputs stay empty. The destructor of QProcess kills
    // a process that still runs, so a hung tool does not outlive the test.
    if (!cli.waitForFinished(60000))
        return result;
    result.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    result.out = cli.readAllStandardOutput();
    result.err = cli.readAllStandardError();
    return result;
}

void TestOrloCli::commandOutput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("out");
    // The names count up from the index asked for: index 5 and count 2 give R5 and R6, with the
    // values that commandOutput() sets at the host.
    QTest::newRow("read-r") << QStringList {"read-r", "5", "2"} << QByteArray("R5=1.5\nR6=-2\n");
    QTest::newRow("write-r") << QStringList {"write-r", "3", "1.25", "-7"} << QByteArray("Write R parameters succeeded.\n");
    QTest::newRow("exists") << QStringList {"exists", "//NC/A.MPF"} << QByteArray("not found\n");
    QTest::newRow("skip") << QStringList {"skip"} << QByteArray("X=0 Y=0 Z=0 A=0 B=0 C=0\n");
}

void TestOrloCli::commandOutput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, out);
    CTestHost::instance().values()->readValues = {1.5, -2};
    const CRun result = run(arguments);
    // stderr is compared first: when a command fails, the test log then shows its error text and
    // not just a wrong exit code.
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.out, out);
    QCOMPARE(result.exitCode, 0);
}

void TestOrloCli::failureExitCodeAndErrInfo_data()
{
    QTest::addColumn<QStringList>("arguments");
    // -1 leaves the host alone; the failure then arises from the token, the connection, the
    // server's own limit or the command line.
    QTest::addColumn<int>("callback");
    QTest::addColumn<QString>("tokenFile");
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<int>("exitCode");
    // SERVER in an expected text is replaced by the real address in the test, since the port is
    // known at run time.
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("host refuses")
        << QStringList {"read-r", "5", "10"} << int(ORLO_CB_READ_R_VAR) << QString() << false << 1
        << QByteArray("Address out of range [0, 11]\n");
    QTest::newRow("host refuses a selection")
        << QStringList {"select", "GAUGE.MPF"} << int(ORLO_CB_SELECT_PROGRAM) << QString() << false << 1
        << QByteArray("Program does not exist\n");
    QTest::newRow("wrong token")
        << QStringList {"ping"} << -1 << QStringLiteral("WRONG") << false << 1
        << QByteArray("The server at SERVER refused the access token (Invalid access token); use the token file "
                      "of that installation (--token-file or --app-dir)\n");
    QTest::newRow("server down")
        << QStringList {"ping"} << -1 << QString() << true << 1
        << QByteArray("No Orlo server answers at SERVER; check that the HMI runs with its server enabled and "
                      "that --server names its address and port\n");
    QTest::newRow("server refuses the call")
        << QStringList {"read-r", "0", "65537"} << -1 << QString() << false << 1
        << QByteArray("The server refused the call (INVALID_ARGUMENT): At most 65536 R parameters per call\n");
    QTest::newRow("unknown command") << QStringList {"frobnicate"} << -1 << QString() << false << 2
                                     << QByteArray("Unknown command frobnicate\nTry orlo-cli --help.\n");
    QTest::newRow("missing argument") << QStringList {"read-r", "5"} << -1 << QString() << false << 2
                                      << QByteArray("Wrong number of arguments for read-r\nTry orlo-cli --help.\n");
}

void TestOrloCli::failureExitCodeAndErrInfo()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, callback);
    QFETCH(QString, tokenFile);
    QFETCH(bool, serverDown);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, err);
    const QString server = serverDown ? NobodyListens() : m_server->server();
    err.replace("SERVER", server.toUtf8());
    // The tool prints the host's text and a line end, so the expected stderr without its line end
    // is the text the host has to give.
    const QString refusal = QString::fromUtf8(err).trimmed();
    if (callback >= 0)
        CTestHost::instance().setAnswer(callback, false, refusal);
    // Lives until the function returns: the folder and the token file in it must still be there
    // while the tool runs.
    QTemporaryDir dir;
    if (tokenFile == "WRONG") {
        tokenFile = dir.filePath("token");
        QFile file(tokenFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 64 hex digits, the form of a real token, so the file is refused for its value and not
        // for its shape. The end of the block closes the file, which writes it out before the tool
        // reads it.
        file.write(QByteArray(64, 'f'));
    }
    const CRun result = run(arguments, tokenFile, server);
    QCOMPARE(result.err, err);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, exitCode);
}

void TestOrloCli::jsonAnswerIsOneObject()
{
    CTestHost::instance().values()->readValues = {1.5, -2};
    CRun result = run({"--json", "read-r", "5", "2"});
    QCOMPARE(result.exitCode, 0);
    // A single line end means a single line: the object is printed compact and nothing follows it.
    QCOMPARE(result.out.count('\n'), 1);
    QJsonObject answer = QJsonDocument::fromJson(result.out).object();
    QCOMPARE(answer.value("ok").toBool(), true);
    QCOMPARE(answer.value("values").toArray(), (QJsonArray {1.5, -2}));

    // With --json a refusal by the host goes two ways: as err_info in the object on stdout and as
    // plain text on stderr.
    CTestHost::instance().setAnswer(ORLO_CB_CHECK_FILE_EXISTS, false, "Cannot check if file exists (0x1f)");
    result = run({"--json", "exists", "//NC/X"});
    QCOMPARE(result.exitCode, 1);
    answer = QJsonDocument::fromJson(result.out).object();
    QCOMPARE(answer.value("ok").toBool(), false);
    QCOMPARE(answer.value("err_info").toString(), QStringLiteral("Cannot check if file exists (0x1f)"));
    QCOMPARE(result.err, QByteArray("Cannot check if file exists (0x1f)\n"));
}

void TestOrloCli::jsonObjectForEveryOutcome_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("server"); // "down": nobody listens there
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("fields"); // the command's own keys
    // read-r keeps its own key in its failures too, so a script finds the same keys whatever the
    // outcome. A row without fields expects the four common keys alone.
    const QStringList values {"values"};
    QTest::newRow("success") << QStringList {"read-r", "5", "2"} << QString() << 0 << "OK" << values;
    // The status tells how the call went, not what the host decided: a refusal by the host arrives
    // in a call that worked, hence OK together with exit code 1.
    QTest::newRow("host refuses") << QStringList {"read-r", "5", "10"} << QString() << 1 << "OK" << values;
    QTest::newRow("server refuses") << QStringList {"read-r", "0", "70000"} << QString() << 1 << "INVALID_ARGUMENT"
                                    << values;
    QTest::newRow("server down") << QStringList {"read-r", "5", "2"} << "down" << 1 << "UNAVAILABLE" << values;
    QTest::newRow("wrong argument count") << QStringList {"read-r", "5"} << QString() << 2 << "USAGE" << values;
    QTest::newRow("not a number") << QStringList {"read-r", "five", "2"} << QString() << 2 << "USAGE" << values;
    QTest::newRow("unknown option") << QStringList {"--frobnicate", "x", "read-r", "5", "2"} << QString() << 2
                                    << "USAGE" << QStringList();
    QTest::newRow("unknown command") << QStringList {"frobnicate"} << QString() << 2 << "USAGE" << QStringList();
    QTest::newRow("local file missing") << QStringList {"upload", "program", "/nonexistent/P.MPF"} << QString() << 1
                                        << "LOCAL" << QStringList();
    QTest::newRow("message unanswered") << QStringList {"msg", "1", "0", "0", "Go?", "--timeout", "0.2"} << QString()
                                        << 1 << "DEADLINE_EXCEEDED" << QStringList {"clicked_button", "input_value"};
}

void TestOrloCli::jsonObjectForEveryOutcome()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, server);
    QFETCH(int, exitCode);
    QFETCH(QString, status);
    QFETCH(QStringList, fields);
    CTestHost::instance().values()->readValues = {1.5, -2};
    // In the plain read-r rows the third argument is the count: "2" lets the host answer, "10"
    // makes it refuse. value() gives an empty string where a row has fewer arguments.
    CTestHost::instance().setAnswer(ORLO_CB_READ_R_VAR, arguments.value(2) == "2", "Address out of range [0, 11]");
    // This matters to the msg row, whose 0.2 s must pass unanswered. The release comes before the
    // first check, since a failing check would leave the function with the messages still held.
    CTestHost::instance().holdMessages();
    const CRun result = run(QStringList {"--json"} + arguments, QString(), server == "down" ? NobodyListens() : server);
    CTestHost::instance().releaseMessages();
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out.count('\n'), 1);
    const QJsonObject answer = QJsonDocument::fromJson(result.out).object();
    QCOMPARE(Keys(answer), QSet<QString>({"ok", "status", "message", "err_info"}) + QSet<QString>(fields.begin(), fields.end()));
    QCOMPARE(answer.value("ok").toBool(), exitCode == 0);
    QCOMPARE(answer.value("status").toString(), status);
    // The message is what stderr says; a success says nothing.
    QCOMPARE(answer.value("message").toString().isEmpty(), exitCode == 0);
    // Compared as a beginning, because a usage error prints one more line after the message, the
    // hint to --help.
    if (exitCode != 0)
        QVERIFY2(result.err.startsWith(answer.value("message").toString().toUtf8() + '\n'), result.err.constData());
}

void TestOrloCli::pingTellsTheServerTime()
{
    // The server runs on this machine and shares its clock, so its time must lie between the
    // readings taken before and after the run.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const CRun result = run({"--json", "ping"});
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(result.exitCode, 0);
    const QJsonObject answer = QJsonDocument::fromJson(result.out).object();
    // JSON numbers arrive as doubles. Milliseconds since 1970 are about 1.7e12, far below 2^53, so
    // the conversion back is exact.
    const qint64 serverTime = static_cast<qint64>(answer.value("time_unix_ms").toDouble());
    QVERIFY2(serverTime >= before && serverTime <= after, result.out.constData());
}

void TestOrloCli::unansweredMessageSaysTheBoxClosed()
{
    CTestHost::instance().holdMessages();
    const CRun result = run({"msg", "7", "0", "0", "Continue?", "--timeout", "1"});
    CTestHost::instance().releaseMessages();
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, QByteArray("Not answered within 1 s; the box was closed\n"));
}

void TestOrloCli::fleetFailsWhenTheBrokerWasNeverReached()
{
    const CRun result = run({"--json", "fleet", "--broker", NobodyListens(), "--timeout", "1"});
    QCOMPARE(result.exitCode, 1);
    // A broker that could not be asked must not look like an empty fleet, so ok is false and the
    // message gives the reason.
    const QJsonObject answer = QJsonDocument::fromJson(result.out).object();
    QCOMPARE(answer.value("ok").toBool(), false);
    QVERIFY2(answer.value("message").toString().contains("never reached"), result.out.constData());
}

void TestOrloCli::requestWaitsForItsResult()
{
    // With a folder and a text set, the host answers the request by itself; the test could not do
    // it, as run() blocks until the tool has ended.
    CTestHost::instance().values()->autoAnswerDir = m_server->answerDir();
    CTestHost::instance().values()->autoAnswer = "TVX_VAR[5]=2.5\n";
    QTemporaryDir dir;
    QFile request(dir.filePath("probe.req"));
    QVERIFY(request.open(QIODevice::WriteOnly));
    request.write("4 1 0 5 RES1.TXT\n");
    // Closed before the tool starts, or the line might still sit in the buffer of QFile and the
    // tool would read an empty file.
    request.close();

    const CRun result = run({"req", request.fileName(), "--timeout", "30"});
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.startsWith("Request succeeded."));
    // Without --print the result is saved beside the request file, under the name in the request's
    // last field.
    QFile saved(dir.filePath("RES1.TXT"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("TVX_VAR[5]=2.5\n"));

    // With --print stdout is the bare result, without the success line, so it can be piped on.
    const CRun printed = run({"req", request.fileName(), "--print"});
    QCOMPARE(printed.exitCode, 0);
    QCOMPARE(printed.out, QByteArray("TVX_VAR[5]=2.5\n"));
}

void TestOrloCli::failedRequestTellsWhy()
{
    CTestHost::instance().values()->autoAnswerDir = m_server->answerDir();
    CTestHost::instance().values()->failReason = "Invalid number of parameters";
    QTemporaryDir dir;
    QFile request(dir.filePath("short.req"));
    QVERIFY(request.open(QIODevice::WriteOnly));
    request.write("1 1 0\n");
    request.close();
    const CRun result = run({"--json", "req", request.fileName(), "--timeout", "30"});
    QCOMPARE(result.exitCode, 1);
    const QJsonObject answer = QJsonDocument::fromJson(result.out).object();
    QCOMPARE(answer.value("state").toString(), QStringLiteral("failed"));
    QCOMPARE(answer.value("err_info").toString(), QStringLiteral("Invalid number of parameters"));
    QCOMPARE(result.err, QByteArray("Invalid number of parameters\n"));
}

void TestOrloCli::subscribePrintsEventLines()
{
    // run() waits for the tool to end, but here the events have to be sent while it runs, so the
    // process is handled directly.
    QProcess cli;
    cli.start(QStringLiteral(ORLO_CLI), {"--server", m_server->server(), "--token-file", m_server->tokenFile(),
                                         "subscribe", "--count", "2", "--timeout", "30"});
    QVERIFY(cli.waitForStarted());
    // The hello line shows that the subscription stands; the two events are published after it so
    // that both reach the tool.
    QTRY_VERIFY(cli.canReadLine());
    const QJsonObject hello = QJsonDocument::fromJson(cli.readLine()).object();
    QCOMPARE(hello.value("kind").toString(), QStringLiteral("hello"));
    QVERIFY(CServerLibrary::instance().notifyMachineStatus(3, "Alarm 1", "", "", 0));
    QVERIFY(CServerLibrary::instance().notifyProgramStatus(1, 1, "GAUGE", ""));
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    const QList<QByteArray> lines = cli.readAllStandardOutput().trimmed().split('\n');
    // The hello was taken off by readLine() and does not count towards --count 2, so two lines are
    // left.
    QCOMPARE(lines.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(lines.at(0)).object();
    QCOMPARE(first.value("kind").toString(), QStringLiteral("machine_status"));
    QCOMPARE(first.value("alarm_text").toString(), QStringLiteral("Alarm 1"));
    const QJsonObject second = QJsonDocument::fromJson(lines.at(1)).object();
    QCOMPARE(second.value("kind").toString(), QStringLiteral("program_status"));
    // Events of different kinds share one sequence, so these two numbers follow each other
    // directly.
    QCOMPARE(second.value("seq").toDouble(), first.value("seq").toDouble() + 1);
}

// A core application without a GUI is enough here, so the tests run on a machine without a
// display.
QTEST_GUILESS_MAIN(TestOrloCli)
#include "tst_orlocli.moc"
