// What a newcomer meets first, through the real tools: every tool answers --help with
// its usage and does nothing else; gleanix-ctl tells plainly that no host runs; orlo-cli
// says in one sentence why a call against the real host failed.

#include "HostFixture.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

// Runs the built command-line tools as separate processes and checks their exit code, standard
// output and standard error against exact expectations. Run starts a tool and hands back a CRun,
// which the cases compare with rows from their _data functions. One host is started before the
// cases and stopped after them; the orlo-cli cases share it through m_host and m_port, so both
// must be set before they run. The case that kills a host starts one of its own.
struct CRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the program ends or 60 seconds pass. A program that cannot be started or does not
// end in time yields the default CRun: exit code -1 and empty texts, without whatever it had
// printed.
CRun Run(const QString& program, const QStringList& args, const QString& workDir = QString())
{
    QProcess process;
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(program, args);
    CRun result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        // The second wait collects the killed process, so that the QProcess is not destroyed while
        // it still runs.
        process.waitForFinished();
        return result;
    }
    // A crash also counts as -1, because exitCode() means nothing after one. No case expects -1,
    // so a crash cannot pass for an orderly failure.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

class TestE2eNewcomer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyToolAnswersHelp_data();
    void everyToolAnswersHelp();
    void ctlSaysNoHostRunsAfterAKill();
    void cliFailuresInOneSentence_data();
    void cliFailuresInOneSentence();
    void limitsThroughTheHost_data();
    void limitsThroughTheHost();
    void failedRequestTellsWhy_data();
    void failedRequestTellsWhy();

private:
    CHostFixture m_host; // serving on m_port for the client's cases
    quint16 m_port = 0;
};

void TestE2eNewcomer::initTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.prepare(errInfo), qPrintable(errInfo));
    // Fills m_port, which the later cases build their server address from. A failure here keeps
    // the test cases from running at all.
    QVERIFY2(m_host.startWithServer(m_port, errInfo), qPrintable(errInfo));
}

void TestE2eNewcomer::cleanupTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.stop(errInfo), qPrintable(errInfo));
}

void TestE2eNewcomer::everyToolAnswersHelp_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args");
    const QStringList tools {"gleanix-host", "gleanix-ctl", "gleanix-prepare-nc", "gleanix-sample-report",
                             "orlo-cli", "orlo-floor-server", "bench_vnc", "bench_ncread", "bench_faults",
                             "bench_reqfiles", "bench_chain", "bench_orlo", "bench_axispos", "bench_fleet"};
    for (const QString& tool : tools) {
        QTest::newRow(qPrintable(tool)) << tool << QStringList {"--help"};
        // Help must win even when it comes last, after an option that would otherwise name an
        // installation to work on. With both rows, 14 tools give 28 runs.
        QTest::newRow(qPrintable(tool + " with more")) << tool << QStringList {"--install", "x", "--help"};
    }
}

void TestE2eNewcomer::everyToolAnswersHelp()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, args);
    const QString program = CHostFixture::executable(tool);
    // Skips just this row, so a build without some of the tools still tests the others.
    if (!QFileInfo::exists(program))
        QSKIP("not built in this configuration");
    // A fresh, empty working directory for each row makes every file the tool creates by a
    // relative path visible in the last check.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const CRun result = Run(program, args, work.path());
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.startsWith(QStringLiteral("usage: ") + tool)
                 || result.out.startsWith(QStringLiteral("Usage: ") + tool),
             qPrintable(result.out));
    // The usage belongs on standard output; a single character on standard error fails the row.
    QCOMPARE(result.err, QString());
    // Asking how to use a tool leaves nothing behind: no file named --help, no socket.
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestE2eNewcomer::ctlSaysNoHostRunsAfterAKill()
{
    // A separate host, since killing m_host would take the server away from the cases that follow.
    CHostFixture host;
    QString errInfo;
    QVERIFY2(host.prepare(errInfo), qPrintable(errInfo));
    QVERIFY2(host.start(errInfo), qPrintable(errInfo));
    host.kill();
    QVERIFY(!host.isRunning());
    const CRun result = Run(CHostFixture::executable(QStringLiteral("gleanix-ctl")),
                            {QStringLiteral("--install"), host.installDir(), QStringLiteral("show")});
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(QStringLiteral("no host runs for the installation %1").arg(host.installDir())),
             qPrintable(result.err));
    // The operator gets the plain sentence and not the Qt class name behind the failed connection.
    QVERIFY2(!result.err.contains(QStringLiteral("QLocalSocket")), qPrintable(result.err));
}

void TestE2eNewcomer::cliFailuresInOneSentence_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<QString>("sentence"); // SERVER: the address asked
    QTest::newRow("refused call") << QStringList {"read-r", "0", "70000"} << false
                                  << "The server refused the call (INVALID_ARGUMENT): At most 65536 R parameters "
                                     "per call\n";
    QTest::newRow("server down") << QStringList {"ping"} << true
                                 << "No Orlo server answers at SERVER; check that the HMI runs with its server "
                                    "enabled and that --server names its address and port\n";
    QTest::newRow("CNC refuses") << QStringList {"select", "NOSUCH.MPF"} << false << "Program does not exist\n";
}

void TestE2eNewcomer::cliFailuresInOneSentence()
{
    QFETCH(QStringList, args);
    QFETCH(bool, serverDown);
    QFETCH(QString, sentence);
    // One string serves as the argument and as the replacement for SERVER, so the sentence must
    // name the very address that was asked. For the row with the server down, the port comes from
    // freePort instead of m_port.
    const QString server = QStringLiteral("127.0.0.1:%1").arg(serverDown ? CHostFixture::freePort() : m_port);
    const CRun result = Run(CHostFixture::executable(QStringLiteral("orlo-cli")),
                            QStringList {"--server", server, "--app-dir", m_host.applDir()} + args);
    // Compares all of standard error including the final newline, so an extra line fails too. The
    // replacement is case-sensitive and leaves "server" in the sentences alone.
    QCOMPARE(result.err, QString(sentence).replace(QStringLiteral("SERVER"), server));
    QCOMPARE(result.exitCode, 1);
}

void TestE2eNewcomer::limitsThroughTheHost_data()
{
    QTest::addColumn<QStringList>("args"); // %report: a small PDF of the test
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("ok");
    QTest::newRow("a report name of 255 bytes")
        << QStringList {"upload", "report", "%report", "--name", QString(251, QLatin1Char('r')) + ".pdf"} << "OK" << true;
    QTest::newRow("a report name of 256 bytes")
        << QStringList {"upload", "report", "%report", "--name", QString(252, QLatin1Char('r')) + ".pdf"}
        << "INVALID_ARGUMENT" << false;
    QTest::newRow("a journal name with a folder")
        << QStringList {"journal-get", "../orlo/OrloNetServer.token", "%out"} << "INVALID_ARGUMENT" << false;
    // Here the call itself succeeds, hence status OK, while ok is false because there is nothing
    // to fetch.
    QTest::newRow("a journal that is not there") << QStringList {"journal-get", "Tarvex1.cna", "%out"} << "OK" << false;
    // One more than the 65536 parameters allowed per call.
    QTest::newRow("65,537 R parameters read") << QStringList {"read-r", "0", "65537"} << "INVALID_ARGUMENT" << false;
}

void TestE2eNewcomer::limitsThroughTheHost()
{
    QFETCH(QStringList, args);
    QFETCH(QString, status);
    QFETCH(bool, ok);
    QTemporaryDir work;
    const QString report = work.filePath(QStringLiteral("report.pdf"));
    QVERIFY(CHostFixture::writeFile(report, QByteArrayLiteral("%PDF-1.4\n%%EOF\n")));
    // The rows hold placeholders because the temporary directory exists only once the row runs.
    // QFETCH made a local copy, so the table stays as it was.
    args.replaceInStrings(QStringLiteral("%report"), report);
    args.replaceInStrings(QStringLiteral("%out"), work.filePath(QStringLiteral("out")));
    const CRun result = Run(CHostFixture::executable(QStringLiteral("orlo-cli")),
                            QStringList {"--json", "--server", QStringLiteral("127.0.0.1:%1").arg(m_port), "--app-dir",
                                         m_host.applDir()} + args);
    const QJsonObject answer = QJsonDocument::fromJson(result.out.toUtf8()).object();
    // Output that is not JSON gives an empty object, whose ok reads as false like that of a
    // refused call. The status comparison catches this, as no row expects an empty status.
    QCOMPARE(answer.value(QStringLiteral("status")).toString(), status);
    QVERIFY2(answer.value(QStringLiteral("ok")).toBool() == ok, qPrintable(result.out));
    // A journal-get that fails must not leave an output file behind, not even an empty one.
    QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("out"))));
}

void TestE2eNewcomer::failedRequestTellsWhy_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("why"); // as the plug-in logs it
    QTest::newRow("too few tokens") << QByteArray("1 1 0\n") << "Invalid number of parameters";
    QTest::newRow("unknown code") << QByteArray("5 1 0 x\n") << "Invalid parameter ReqCode";
    QTest::newRow("index out of range") << QByteArray("3 1 0 1000 1.5\n") << "Invalid parameter Index";
}

void TestE2eNewcomer::failedRequestTellsWhy()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, why);
    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("probe.req"));
    QVERIFY(CHostFixture::writeFile(file, request));
    const CRun result = Run(CHostFixture::executable(QStringLiteral("orlo-cli")),
                            {"--json", "--server", QStringLiteral("127.0.0.1:%1").arg(m_port), "--app-dir",
                             m_host.applDir(), "req", file, "--timeout", "60"});
    QCOMPARE(result.exitCode, 1);
    const QJsonObject answer = QJsonDocument::fromJson(result.out.toUtf8()).object();
    QCOMPARE(answer.value(QStringLiteral("state")).toString(), QStringLiteral("failed"));
    QCOMPARE(answer.value(QStringLiteral("err_info")).toString(), why);
    // Even with --json the reason also goes to standard error as a plain line, while standard
    // output holds just the JSON.
    QCOMPARE(result.err, why + QLatin1Char('\n'));
    // The same words as the plug-in's log line.
    QString errInfo;
    QVERIFY2(m_host.waitForLog(QStringLiteral("failed. ReqFile="), errInfo), qPrintable(errInfo));
    // The first text is the same for every row; this one carries the row's own reason.
    QVERIFY2(m_host.waitForLog(QStringLiteral("ErrInfo=") + why, errInfo), qPrintable(errInfo));
}

// Runs on QCoreApplication, so this test process needs no display.
QTEST_GUILESS_MAIN(TestE2eNewcomer)
#include "tst_e2e_newcomer.moc"
