// The metrology link end to end: the real host with the plug-in and the
// network server library, talked to by the real orlo-cli over TCP.

#include "HostFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Checks the metrology link from two sides: what orlo-cli prints and returns, and what the host
// logs, shows or stores. startCli notes where the log ends and launches a client; cli also waits
// for it and gathers a CliResult, while the message tests keep the process and answer its box as
// the operator in the meantime. waitForLogLine searches from the latest mark onwards, so a log
// check belongs before the next client start. The slots share one host and its files and run in
// declaration order, which the download slot relies on.
struct CliResult
{
    // Stays -1 when the client crashed, which no check for success can mistake for 0.
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestE2eLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readAndWriteRParameters();
    void failuresAnswerWithTheirTexts_data();
    void failuresAnswerWithTheirTexts();
    void uploadsLandWhereConfigured();
    void reportUploadKeepsOnePdf();
    void programSelectionUsesTheProgramFolder();
    // Needs programSelectionUsesTheProgramFolder to have run before it, since it downloads the
    // GAUGE.MPF uploaded there.
    void filesExistAndDownload();
    void machineDocuments();
    void messageBoxAnsweredByTheOperator();
    void otherClientsAreServedWhileAMessageIsOpen();
    void messageOfAGoneClientCloses();
    void secondMessageWaitsForThePanel();
    void clientWithoutTokenIsRefused();

private:
    // The returned process is a child of the test object. Callers delete it when they are done; if
    // a failed check returns early, the parent still frees it at the end.
    QProcess *startCli(const QStringList &args, const QString &tokenFile = QString());
    CliResult cli(const QStringList &args, const QString &tokenFile = QString());
    // Reports by return value instead of asserting, so that the QVERIFY around it fails in the
    // calling test and ends it there.
    bool waitForLogLine(const QString &pattern);
    void pressSoftkeyWhenShown(const QString &screen, int softkey);
    QProcess *startMessage(const QString &id, const QStringList &options = {});
    bool boxShows(const QString &id);

    CHostFixture m_host;
    // Filled in by startWithServer; startCli builds the server address from it.
    quint16 m_port = 0;
    int m_logMark = 0; // log lines before the latest client request
    // Regular expression source, not plain text: the dots are escaped, and the port is left open
    // because the system gives each connection its own.
    QString m_peerPattern = QStringLiteral("ipv4:127\\.0\\.0\\.1:\\d+");
};

void TestE2eLink::initTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.prepare(errInfo), qPrintable(errInfo));
    QVERIFY2(m_host.startWithServer(m_port, errInfo), qPrintable(errInfo));
}

void TestE2eLink::cleanupTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.stop(errInfo), qPrintable(errInfo));
    // Read after stop(), because the line is written while the host shuts down.
    QVERIFY(m_host.readLog().contains(QStringLiteral("Stop ORLO Net Server succeeded.")));
}

QProcess *TestE2eLink::startCli(const QStringList &args, const QString &tokenFile)
{
    // Taken before the client starts, so none of its lines can fall in front of the mark. A log
    // "a\nb\n" splits into three parts, the last one empty; the mark becomes 2, the index of the
    // next line to be written. An empty log gives 0.
    m_logMark = m_host.readLog().split(QLatin1Char('\n')).size() - 1;
    auto *process = new QProcess(this);
    QStringList all{QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(m_port)};
    // Without a token file the client is pointed at the host's application folder; a given file
    // takes the place of that option, which is how the refusal test presents another token.
    if (tokenFile.isEmpty())
        all << QStringLiteral("--app-dir") << m_host.applDir();
    else
        all << QStringLiteral("--token-file") << tokenFile;
    // The connection options go first, so args may begin with further options such as --json or
    // --timeout before the command.
    process->start(CHostFixture::executable(QStringLiteral("orlo-cli")), all + args);
    return process;
}

// Blocks until the client ends, so it suits only requests that need no operator. A message box has
// to go through startCli, or nobody would press its softkey.
CliResult TestE2eLink::cli(const QStringList &args, const QString &tokenFile)
{
    QProcess *process = startCli(args, tokenFile);
    CliResult result;
    if (!process->waitForFinished(60000))
        process->kill();
    // exitCode() has no meaning after a crash, so a crash is mapped to -1.
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    // Trimmed, so that callers can compare the start or the end of the text without minding the
    // final line break.
    result.out = QString::fromUtf8(process->readAllStandardOutput()).trimmed();
    result.err = QString::fromUtf8(process->readAllStandardError()).trimmed();
    delete process;
    return result;
}

// Whether a log line since the latest client request has a text matching the
// pattern, in which "%1" stands for any peer of this machine.
bool TestE2eLink::waitForLogLine(const QString &pattern)
{
    // Puts the peer pattern in place of "%1" and anchors the result at both ends: "Peer=%1,
    // Index=3" becomes "^Peer=ipv4:127\.0\.0\.1:\d+, Index=3$". The caller's text is a regular
    // expression, so literal dots and brackets must arrive escaped.
    const QRegularExpression expected(QStringLiteral("^%1$").arg(QString(pattern).replace(QStringLiteral("%1"), m_peerPattern)));
    QDeadlineTimer deadline(10000);
    // The test stands at the end, so the log is read at least once. It is read whole in each
    // round, as lines may have been added since.
    do {
        const QStringList lines = m_host.readLog().split(QLatin1Char('\n'));
        for (int i = m_logMark; i < lines.size(); ++i) {
            // Drops the first three fields of the line and keeps the rest, further separators
            // included: "a | b | c | text" yields "text".
            if (expected.match(lines.at(i).section(QStringLiteral(" | "), 3)).hasMatch())
                return true;
        }
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    // Prints the finished pattern, so a failure shows what was searched for after the
    // substitution.
    qWarning("no log line matches %s", qPrintable(expected.pattern()));
    return false;
}

// Waits for the screen first, because a softkey index means something different on another screen.
// A failed check returns from this helper only; the caller continues, with the test already marked
// as failed.
void TestE2eLink::pressSoftkeyWhenShown(const QString &screen, int softkey)
{
    QTRY_COMPARE_WITH_TIMEOUT(m_host.show().value(QStringLiteral("screen")).toString(), screen, 15000);
    QJsonObject answer;
    QString errInfo;
    QVERIFY2(m_host.ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QString::number(softkey)}, answer, errInfo),
             qPrintable(errInfo));
}

void TestE2eLink::readAndWriteRParameters()
{
    // Two values starting at index 3 fill parameters 3 and 4; the count in the log comes from the
    // number of values given.
    CliResult write = cli({QStringLiteral("write-r"), QStringLiteral("3"), QStringLiteral("1.5"), QStringLiteral("-2.25")});
    QVERIFY2(write.exitCode == 0, qPrintable(write.err));
    // Checked before the next cli call, which would move the mark past this line.
    QVERIFY(waitForLogLine(QStringLiteral("Write R variable succeeded\\. Peer=%1, Index=3, Count=2")));

    CliResult read = cli({QStringLiteral("--json"), QStringLiteral("read-r"), QStringLiteral("3"), QStringLiteral("2")});
    QVERIFY2(read.exitCode == 0, qPrintable(read.err));
    // Both values come back in order, with sign and fraction intact.
    QVERIFY2(read.out.contains(QStringLiteral("[1.5,-2.25]")), qPrintable(read.out));
    QVERIFY(waitForLogLine(QStringLiteral("Read R variable succeeded\\. Peer=%1, Index=3, Count=2")));
}

void TestE2eLink::failuresAnswerWithTheirTexts_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("errInfo");
    // Plain text as it should appear in the log, with "%1" where the peer goes; the test function
    // does the escaping.
    QTest::addColumn<QString>("logLine");

    // Starting at 5, 200 parameters would reach index 204, beyond the last one, 99.
    QTest::newRow("R range") << QStringList{"read-r", "5", "200"} << "Address out of range [0, 99]"
                             << "Read R variable failed. Peer=%1, Index=5, Count=200, ErrInfo=Address out of range [0, 99]";
    QTest::newRow("R index") << QStringList{"read-r", "-1", "2"} << "Invalid index"
                             << "Read R variable failed. Peer=%1, Index=-1, Count=2, ErrInfo=Invalid index";
    // Only the bare name is sent; the log line shows the full path in the program folder to which
    // it was resolved.
    QTest::newRow("missing program") << QStringList{"select", "NOPE.MPF"} << "Program does not exist"
                                     << "Select program failed. Peer=%1, Program=//NC/WKS.DIR/TARVEX.WPD/NOPE.MPF, ErrInfo=Program does not exist";
    QTest::newRow("missing download") << QStringList{"download", "//NC/MPF.DIR/NOPE.MPF", "/dev/null"} << "File not found"
                                      << "Download file failed. Peer=%1, File=//NC/MPF.DIR/NOPE.MPF, ErrInfo=File not found";
    // Program names refused for what they are, not for a length they do not have.
    const QString notNcType = QStringLiteral("File type token is not an NC file type (at most three letters or digits)");
    // The type is what follows the dot: "token" has five letters where three are allowed. The name
    // under test comes from --name, not from the local file.
    QTest::newRow("the library's token as a program")
        << QStringList{"upload", "program", "/etc/hostname", "--name", "OrloNetServer.token"} << notNcType
        << "Upload file failed. Peer=%1, FileType=Program, FileName=OrloNetServer.token, ErrInfo=" + notNcType;
    // The blank at the end must survive into the log line, hence the space before the comma.
    QTest::newRow("program name ending in a blank")
        << QStringList{"upload", "program", "/etc/hostname", "--name", "PART.MPF "} << "File name begins or ends with a blank"
        << "Upload file failed. Peer=%1, FileType=Program, FileName=PART.MPF , ErrInfo=File name begins or ends with a blank";
    const QString notNcName = QStringLiteral("File name PART-1.MPF is not an NC file name (letters, digits and _, a dot and a type)");
    QTest::newRow("program name with a hyphen")
        << QStringList{"upload", "macro", "/etc/hostname", "--name", "PART-1.MPF"} << notNcName
        << "Upload file failed. Peer=%1, FileType=Macro, FileName=PART-1.MPF, ErrInfo=" + notNcName;
    // 25 letters and ".MPF" make a name of 29 characters that breaks no other naming rule tested
    // here.
    QTest::newRow("program name too long")
        << QStringList{"upload", "program", "/etc/hostname", "--name", QString(25, QLatin1Char('P')) + ".MPF"}
        << "File name is too long"
        << "Upload file failed. Peer=%1, FileType=Program, FileName=" + QString(25, QLatin1Char('P')) + ".MPF, ErrInfo=File name is too long";
}

void TestE2eLink::failuresAnswerWithTheirTexts()
{
    QFETCH(QStringList, args);
    QFETCH(QString, errInfo);
    QFETCH(QString, logLine);
    const CliResult result = cli(args);
    // Any code but 0 will do; the error text is what tells one failure from another.
    QCOMPARE(result.exitCode == 0, false);
    QVERIFY2(result.err.contains(errInfo), qPrintable(result.err));
    // escape() also puts a backslash before the percent sign, turning "%1" into "\%1". That is
    // changed back, so that waitForLogLine still finds its placeholder, while brackets such as in
    // "[0, 99]" remain literal.
    QVERIFY(waitForLogLine(QRegularExpression::escape(logLine).replace(QStringLiteral("\\%1"), QStringLiteral("%1"))));
}

void TestE2eLink::uploadsLandWhereConfigured()
{
    QTemporaryDir dir;
    const QString macro = dir.filePath(QStringLiteral("PROBE.SPF"));
    QFile file(macro);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("M17\n");
    // Closing writes the buffered text to disk before the client opens the file.
    file.close();
    CliResult result = cli({QStringLiteral("upload"), QStringLiteral("macro"), macro});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY(waitForLogLine(QStringLiteral("Upload file succeeded\\. Peer=%1, FileType=Macro, FilePath=//NC/SPF\\.DIR/PROBE\\.SPF")));
    // Asks the host for the file under its NC path, so the upload is confirmed by a second request
    // and not by the log alone.
    const CliResult exists = cli({QStringLiteral("exists"), QStringLiteral("//NC/SPF.DIR/PROBE.SPF")});
    QVERIFY2(exists.exitCode == 0, qPrintable(exists.err));
    QVERIFY2(exists.out.contains(QStringLiteral("true")) || exists.out.contains(QStringLiteral("1"))
                 || exists.out.contains(QStringLiteral("exists")), qPrintable(exists.out));

    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile notes(text);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    // The file stays empty, as the refusal is about its type.
    notes.close();
    result = cli({QStringLiteral("upload"), QStringLiteral("report"), text});
    QVERIFY(result.exitCode != 0);
    QVERIFY2(result.err.contains(QStringLiteral("Only support PDF report file")), qPrintable(result.err));
    QVERIFY(waitForLogLine(QStringLiteral("Upload file failed\\. Peer=%1, FileType=Report, FileName=notes\\.txt, ErrInfo=Only support PDF report file")));
}

void TestE2eLink::reportUploadKeepsOnePdf()
{
    QTemporaryDir dir;
    // The two names differ in the case of the suffix as well, so both spellings have to be
    // accepted as reports.
    for (const char *name : {"first.PDF", "second.pdf"}) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n%%EOF\n");
        file.close();
        const CliResult result = cli({QStringLiteral("upload"), QStringLiteral("report"), path});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QTest::qWait(1100); // distinct modification times decide which report is the newest
    }
    const QDir reports(m_host.applDir() + QStringLiteral("/report"));
    // Both spellings are listed, so a first.PDF left behind would show up here.
    QCOMPARE(reports.entryList({QStringLiteral("*.pdf"), QStringLiteral("*.PDF")}, QDir::Files),
             QStringList{QStringLiteral("second.pdf")});
}

void TestE2eLink::programSelectionUsesTheProgramFolder()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("GAUGE.MPF"));
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("G0 X0\nM30\n");
    file.close();
    CliResult result = cli({QStringLiteral("upload"), QStringLiteral("program"), program});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // Selection works on files the host already has, so the upload has to come first. The bare
    // name is enough, as the log line below shows it completed with the program folder.
    result = cli({QStringLiteral("select"), QStringLiteral("GAUGE.MPF")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY(waitForLogLine(QStringLiteral("Select program succeeded\\. Peer=%1, Program=//NC/WKS\\.DIR/TARVEX\\.WPD/GAUGE\\.MPF")));
    QJsonObject answer;
    QString errInfo;
    // Reads the selected program from the NC itself, independent of what the plug-in logged.
    QVERIFY2(m_host.ctl({QStringLiteral("nc"), QStringLiteral("get"), QStringLiteral("/Channel/ProgramInfo/selectedWorkPProg[u1,1]")},
                        answer, errInfo), qPrintable(errInfo));
    // Looks for the name anywhere in the answer, so the exact form of the path does not matter.
    QVERIFY2(QJsonDocument(answer).toJson().contains("GAUGE"), QJsonDocument(answer).toJson().constData());
}

void TestE2eLink::filesExistAndDownload()
{
    // A missing file is a valid answer here: the call succeeds and logs IsExists=0, whereas a
    // download of the same path fails with "File not found".
    CliResult result = cli({QStringLiteral("exists"), QStringLiteral("//NC/MPF.DIR/NOPE.MPF")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY(waitForLogLine(QStringLiteral("Check file exists succeeded\\. Peer=%1, File=//NC/MPF\\.DIR/NOPE\\.MPF, IsExists=0")));

    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("copy.mpf"));
    result = cli({QStringLiteral("download"), QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/GAUGE.MPF"), local});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QFile copy(local);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The bytes must equal those uploaded by the selection test, line breaks included.
    QCOMPARE(copy.readAll(), QByteArray("G0 X0\nM30\n"));
    // The temporary copy the plug-in made for the transfer is gone again.
    QTRY_VERIFY(QDir(m_host.applDir() + QStringLiteral("/orlo/temp")).entryList(QDir::Files).isEmpty());
}

void TestE2eLink::machineDocuments()
{
    CliResult result = cli({QStringLiteral("machine-config")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // Works on the very first character because cli has trimmed the output.
    QVERIFY(result.out.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><Machine><Manufacturer>Siemens</Manufacturer>")));
    QVERIFY2(result.out.contains(QStringLiteral("<Axis><Name>X</Name><Type>Linear</Type>")), qPrintable(result.out));
    result = cli({QStringLiteral("calibration")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY(result.out.contains(QStringLiteral("<Rotabs>")));
    result = cli({QStringLiteral("skip")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // With no skip position set by these tests, all six axes are expected to be 0.
    QVERIFY(waitForLogLine(QStringLiteral("Get skip position succeeded\\. Peer=%1, X=0, Y=0, Z=0, A=0, B=0, C=0")));
}

void TestE2eLink::messageBoxAnsweredByTheOperator()
{
    // The id is the largest unsigned 64-bit number, 2^64 - 1. A signed or floating-point step on
    // the way would alter it, and the log check at the end would miss it.
    QProcess *client = startCli({QStringLiteral("--json"), QStringLiteral("msg"), QStringLiteral("18446744073709551615"),
                                 QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("Go on?"), QStringLiteral("Depth")});
    QTRY_COMPARE_WITH_TIMEOUT(m_host.show().value(QStringLiteral("screen")).toString(), QStringLiteral("screenIMSG"), 15000);
    // Style 4 offers Yes and No only, also after the menus have been shown anew.
    const QJsonObject box = m_host.show();
    for (int nIndex = 2; nIndex <= 8; ++nIndex) {
        const bool enabled = CHostFixture::softkey(box, QStringLiteral("myVr"), nIndex).value(QStringLiteral("enabled")).toBool();
        QCOMPARE(enabled, nIndex == 5 || nIndex == 6);
    }
    pressSoftkeyWhenShown(QStringLiteral("screenIMSG"), 5); // "doYes"
    QVERIFY(client->waitForFinished(30000));
    const QString out = QString::fromUtf8(client->readAllStandardOutput());
    QCOMPARE(client->exitCode(), 0);
    // The number names the button in the client's answer and is not the softkey index: softkey 5
    // was pressed, and 6 is reported.
    QVERIFY2(out.contains(QStringLiteral("\"clicked_button\":6")), qPrintable(out));
    QVERIFY(waitForLogLine(QStringLiteral("Handle message succeeded\\. Peer=%1, MsgId=18446744073709551615")));
    delete client;
}

void TestE2eLink::otherClientsAreServedWhileAMessageIsOpen()
{
    QProcess *asking = startCli({QStringLiteral("msg"), QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("0"),
                                 QStringLiteral("Wait")});
    QTRY_COMPARE_WITH_TIMEOUT(m_host.show().value(QStringLiteral("screen")).toString(), QStringLiteral("screenIMSG"), 15000);
    // Runs to its end while the box is still open; a server handling one call at a time would keep
    // this read waiting.
    const CliResult read = cli({QStringLiteral("read-r"), QStringLiteral("0"), QStringLiteral("1")});
    QVERIFY2(read.exitCode == 0, qPrintable(read.err));
    // Proves that the read was answered during the open message and not after it had ended.
    QCOMPARE(asking->state(), QProcess::Running);
    pressSoftkeyWhenShown(QStringLiteral("screenIMSG"), 8); // "doOK"
    QVERIFY(asking->waitForFinished(30000));
    QCOMPARE(asking->exitCode(), 0);
    delete asking;
}

// The options go in front of the command. The id is repeated in the text, so "31" shows as
// "Message 31".
QProcess *TestE2eLink::startMessage(const QString &id, const QStringList &options)
{
    return startCli(options + QStringList{QStringLiteral("msg"), id, QStringLiteral("0"), QStringLiteral("0"),
                                          QStringLiteral("Message %1").arg(id)});
}

// Tests the screen and the id together, because with several messages pending the screen name
// alone does not tell whose box is up. The status text is compared whole, so "ID: 3" would not
// match "ID: 31".
bool TestE2eLink::boxShows(const QString &id)
{
    const QJsonObject state = m_host.show();
    return state.value(QStringLiteral("screen")).toString() == QLatin1String("screenIMSG")
           && state.value(QStringLiteral("status")).toObject().value(QStringLiteral("texts")).toArray().contains(
               QStringLiteral("ID: %1").arg(id));
}

void TestE2eLink::messageOfAGoneClientCloses()
{
    // The client gives up after 2 seconds, and nobody presses a softkey in this test.
    QProcess *gone = startMessage(QStringLiteral("21"), {QStringLiteral("--timeout"), QStringLiteral("2")});
    QTRY_VERIFY_WITH_TIMEOUT(boxShows(QStringLiteral("21")), 15000);
    QVERIFY(gone->waitForFinished(30000));
    QVERIFY(gone->exitCode() != 0);
    // Taken from the process directly and not through cli, so the line break at the end is part of
    // the comparison.
    QCOMPARE(QString::fromUtf8(gone->readAllStandardError()),
             QStringLiteral("Not answered within 2 s; the box was closed\n"));
    // The panel must be released without the operator, or later messages would find it occupied.
    QTRY_VERIFY_WITH_TIMEOUT(m_host.show().value(QStringLiteral("screen")).toString() != QLatin1String("screenIMSG"),
                             15000);
    QVERIFY(waitForLogLine(QStringLiteral("Handle message failed\\. Peer=%1, MsgId=21, "
                                          "ErrInfo=Message closed unanswered: the call's deadline passed")));
    delete gone;
}

void TestE2eLink::secondMessageWaitsForThePanel()
{
    QProcess *first = startMessage(QStringLiteral("31"));
    // The first box has to be up before the others start; otherwise one of them could take the
    // panel.
    QTRY_VERIFY_WITH_TIMEOUT(boxShows(QStringLiteral("31")), 15000);
    // One gives up at its deadline while it waits; the other waits until the panel is free.
    QProcess *impatient = startMessage(QStringLiteral("32"), {QStringLiteral("--timeout"), QStringLiteral("2")});
    QProcess *patient = startMessage(QStringLiteral("33"));
    QVERIFY(impatient->waitForFinished(30000));
    QVERIFY(impatient->exitCode() != 0);
    // The mark was set when message 33 started. Message 32 fails only at its 2 second deadline, so
    // its line lies behind that mark. "Not shown" sets this case apart from a box that was closed
    // unanswered.
    QVERIFY(waitForLogLine(QStringLiteral("Handle message failed\\. Peer=%1, MsgId=32, "
                                          "ErrInfo=Message not shown: the call's deadline passed")));
    // The expiry of one waiting message must neither end the other nor disturb the box on the
    // panel.
    QCOMPARE(patient->state(), QProcess::Running);
    QVERIFY(boxShows(QStringLiteral("31")));

    pressSoftkeyWhenShown(QStringLiteral("screenIMSG"), 8); // "doOK"
    QVERIFY(first->waitForFinished(30000));
    QCOMPARE(first->exitCode(), 0);
    // Answering the first message frees the panel, and the waiting one takes it without a new
    // request.
    QTRY_VERIFY_WITH_TIMEOUT(boxShows(QStringLiteral("33")), 15000);
    pressSoftkeyWhenShown(QStringLiteral("screenIMSG"), 8);
    QVERIFY(patient->waitForFinished(30000));
    QCOMPARE(patient->exitCode(), 0);
    QVERIFY(waitForLogLine(QStringLiteral("Handle message succeeded\\. Peer=%1, MsgId=33")));
    delete first;
    delete impatient;
    delete patient;
}

void TestE2eLink::clientWithoutTokenIsRefused()
{
    QTemporaryDir dir;
    const QString wrong = dir.filePath(QStringLiteral("token"));
    QFile file(wrong);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not-the-token\n");
    file.close();
    // Passing a token file leaves out --app-dir, so the client has only this token to present.
    const CliResult result = cli({QStringLiteral("read-r"), QStringLiteral("0"), QStringLiteral("1")}, wrong);
    QVERIFY(result.exitCode != 0);
    QVERIFY2(result.err.contains(QStringLiteral("refused the access token")), qPrintable(result.err));
}

QTEST_GUILESS_MAIN(TestE2eLink)
#include "tst_e2e_link.moc"
