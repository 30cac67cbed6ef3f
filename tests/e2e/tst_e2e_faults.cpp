// A misbehaving machine end to end: the platform's services refuse, answer late or
// cancel on demand ("nc fault"), and every request of a metrology client, a part
// program or the operator ends with the error text the plug-in promises, its one log
// line, and nothing else changed. Each fault is set for one call (--times 1) and is
// gone afterwards; a client's request is then served again.

#include "HostFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

using Steps = QList<QStringList>;

// Upper limit for the polling waits. They end as soon as their condition holds, so a large value
// costs time only when a case fails.
constexpr int LongWaitMs = 20000;

const QString TvxFile = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_FILE");
// TVX_VINT[1] and TVX_VAR[7] as the part program counts them: data addresses count from 1.
const QString SyncVar = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VINT[2]");
// Index 8 here is the TVX_VAR[7] that the request "3 1 0 7 1.5" writes and that the log texts
// name.
const QString TvxVar7 = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VAR[8]");
const QString DialogFlag = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_DIALOG_VINT[1]");
const QString SphereState = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_FINDSPHERE[4]");
const QString ResultFile = QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF");
const QString ProgramDir = QStringLiteral("//NC/WKS.DIR/TARVEX.WPD");
const QString UgudFile = QStringLiteral("//NC/DEF.DIR/UGUD.DEF");
// The data service samples a subscription at most this often: a value set back and
// forth faster is not seen.
constexpr int SettleMs = 400;

// The text part of each log line ("time | level | thread | text").
QStringList logTexts(const CHostFixture& host)
{
    QStringList texts;
    // The empty piece after the last line break must not count. "a\nb\n" gives 2 texts, and a
    // caller that starts from 2 sees the next line; with 3 it would skip that line.
    const QStringList lines = host.readLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Takes everything from the fourth field on, so a text that itself contains " | " stays whole:
    // "t | l | 5 | a | b" gives "a | b". A line with fewer fields gives an empty text and still
    // counts, which keeps positions in step with the log's non-empty lines.
    for (const QString& line : lines)
        texts.append(line.section(QStringLiteral(" | "), 3));
    return texts;
}

// An expected log text with placeholders for what a test cannot know: %peer (a
// client's address), %req (a request file the server library named), %n (a number),
// %any (anything).
QRegularExpression linePattern(const QString& expected)
{
    // Escaping comes first, or the patterns put in for the placeholders would be escaped too. It
    // also turns "%" into "\%", which is why the placeholders are searched for with a backslash:
    // "HandleID=%n" becomes "HandleID\=\%n" and then "HandleID\=\d+".
    QString pattern = QRegularExpression::escape(expected);
    pattern.replace(QStringLiteral("\\%peer"), QStringLiteral("ipv4:127\\.0\\.0\\.1:\\d+"))
        .replace(QStringLiteral("\\%req"), QStringLiteral("[0-9a-f]{32}\\.req"))
        .replace(QStringLiteral("\\%n"), QStringLiteral("\\d+"))
        .replace(QStringLiteral("\\%any"), QStringLiteral(".*"));
    // Anchored at both ends, so the expected text has to account for the whole log text. Extra
    // words at the end of a line count as a mismatch unless the row ends in %any.
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'));
}

// Waits until a log text from line nFrom on matches the expected one.
bool waitForLogLine(const CHostFixture& host, int nFrom, const QString& expected)
{
    // nFrom is the number of log texts the caller counted before it acted. It keeps an equal line
    // of an earlier row from passing for this one. The log is read again on every poll, and a
    // start beyond its end simply gives nothing to match yet.
    const QRegularExpression pattern = linePattern(expected);
    const auto found = [&] {
        const QStringList texts = logTexts(host).mid(nFrom);
        return std::any_of(texts.begin(), texts.end(), [&](const QString& text) { return pattern.match(text).hasMatch(); });
    };
    if (QTest::qWaitFor(found, LongWaitMs))
        return true;
    // Prints what was logged since nFrom, so a failed case shows the differing text without a look
    // into the installation.
    qWarning("no log line '%s' among:\n%s", qPrintable(expected), qPrintable(logTexts(host).mid(nFrom).join('\n')));
    return false;
}

// Drops a request file into the host's request folder (of the default target), written
// aside and renamed so that the interpreter never sees half a file; its path without
// suffix, empty when it could not be written.
QString dropRequest(const CHostFixture& host, const QString& name, const QByteArray& firstLine)
{
    const QString base = host.installDir() + QStringLiteral("/vnc/net/127.0.0.1/tarvex/req/") + name;
    // The rename runs only after the write succeeded. QFile::rename() does not overwrite, so a
    // name whose .req file still exists gives a failure and an empty result; callers therefore use
    // a new name for each request.
    const bool bOk = CHostFixture::writeFile(base + QStringLiteral(".part"), firstLine + '\n')
                     && QFile::rename(base + QStringLiteral(".part"), base + QStringLiteral(".req"));
    // The path comes back without suffix because the caller goes on to look for both name.req and
    // name.REP.
    return bOk ? base : QString();
}

} // namespace

// Lets a QVariant carry the type, which addColumn<Steps>() and QFETCH rely on. It has to stand in
// the global namespace, outside the unnamed one above, and before the first use in a table.
Q_DECLARE_METATYPE(Steps)

class TestE2eFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this after each row, also after one that failed, so it is the place to undo
    // what a row may have left in the hosts.
    void cleanup();

    void badFaultIsRefused_data();
    void badFaultIsRefused();
    void clientRequestFails_data();
    void clientRequestFails();
    void lateDataAnswer_data();
    void lateDataAnswer();
    void requestFileFails_data();
    void requestFileFails();
    void ncEventFails_data();
    void ncEventFails();
    void operatorActionFails_data();
    void operatorActionFails();
    void folderListingFails_data();
    void folderListingFails();
    void faultFromPowerOn_data();
    void faultFromPowerOn();

private:
    static bool ctl(CHostFixture& host, const QStringList& args, QJsonObject* pAnswer = nullptr);
    // An operator's step "softkey myVr 8 =screenMessage" waits for the screen it leads to.
    static bool step(CHostFixture& host, QStringList args);
    static bool setFaults(CHostFixture& host, const Steps& faults);
    // Gives -1 when the list cannot be had, so that a failed command is not taken for "no fault
    // left".
    static int faultsLeft(CHostFixture& host);
    // The answer of a control command without its "ok", as text: what a probe saw.
    static QString probe(CHostFixture& host, const QStringList& args);
    QProcess* startCli(const QStringList& args);
    // orlo-cli --json with the arguments ("%tmp" is a folder of the test); its answer.
    QJsonObject runCli(const QStringList& args);

    CHostFixture m_host;   // the metrology server runs
    CHostFixture m_folder; // no server: request files come from the request folder
    QTemporaryDir m_work;
    // Filled when m_host starts with its server. startCli() builds the address from it, so clients
    // always talk to m_host; m_folder has no port.
    quint16 m_port = 0;
};

void TestE2eFaults::initTestCase()
{
    QVERIFY(m_work.isValid());
    QString errInfo;
    // The settings below go in between prepare() and the start, so that the plug-in finds them
    // when it comes up.
    QVERIFY2(m_host.prepare(errInfo), qPrintable(errInfo));
    // X, Y and Z mapped to the machine axes 1 to 3, so that work offsets reach the NC.
    m_host.setSettings({{QStringLiteral("wofsaxes"), QStringLiteral("1-2-3-0-0-0")}});
    QVERIFY2(m_host.startWithServer(m_port, errInfo), qPrintable(errInfo));
    QVERIFY2(m_folder.prepare(errInfo), qPrintable(errInfo));
    QVERIFY2(m_folder.start(errInfo), qPrintable(errInfo));
}

void TestE2eFaults::cleanupTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.stop(errInfo), qPrintable(errInfo));
    QVERIFY2(m_folder.stop(errInfo), qPrintable(errInfo));
    m_host.setKeepInstallation(QTest::currentTestFailed());
    m_folder.setKeepInstallation(QTest::currentTestFailed());
}

// A case that failed half-way leaves no fault behind for the next.
void TestE2eFaults::cleanup()
{
    // A case may have set faults in either installation, so both are cleared whatever the case
    // was. Cases that count the faults left rely on starting from 0.
    ctl(m_host, {QStringLiteral("nc"), QStringLiteral("fault"), QStringLiteral("clear")});
    ctl(m_folder, {QStringLiteral("nc"), QStringLiteral("fault"), QStringLiteral("clear")});
}

bool TestE2eFaults::ctl(CHostFixture& host, const QStringList& args, QJsonObject* pAnswer)
{
    return host.ctlStep(args, pAnswer);
}

bool TestE2eFaults::step(CHostFixture& host, QStringList args)
{
    // The step {"softkey", "myVr", "8", "=screenMessage"} is sent as "softkey myVr 8", and the
    // word without its "=" is the screen to wait for. The list is passed by value, so taking the
    // last word off leaves the caller's table row intact. It must not be empty.
    const QString screen = args.last().startsWith(QLatin1Char('=')) ? args.takeLast().mid(1) : QString();
    if (!ctl(host, args))
        return false;
    // Without a screen word the step is done once the command succeeded. Otherwise the next key
    // must wait, because it would reach the screen that is still shown.
    if (screen.isEmpty()
        || QTest::qWaitFor([&] { return host.show().value(QStringLiteral("screen")).toString() == screen; }, LongWaitMs))
        return true;
    qWarning("%s: screen %s not shown", qPrintable(args.join(' ')), qPrintable(screen));
    return false;
}

bool TestE2eFaults::setFaults(CHostFixture& host, const Steps& faults)
{
    // Each entry is what follows "nc fault": service, operation, code and options. The loop ends
    // at the first entry that is refused; faults set before it stay until cleanup() clears them.
    for (const QStringList& words : faults) {
        if (!ctl(host, QStringList{QStringLiteral("nc"), QStringLiteral("fault")} + words))
            return false;
    }
    return true;
}

int TestE2eFaults::faultsLeft(CHostFixture& host)
{
    QJsonObject answer;
    if (!ctl(host, {QStringLiteral("nc"), QStringLiteral("fault"), QStringLiteral("list")}, &answer))
        return -1;
    // A fault set with --times 1 leaves this list once it has struck. A count of 0 after a case
    // thus proves that the plug-in really made the call the row meant to disturb.
    return answer.value(QStringLiteral("faults")).toArray().size();
}

QString TestE2eFaults::probe(CHostFixture& host, const QStringList& args)
{
    QJsonObject answer;
    // A row with nothing to watch passes an empty list. Both of its probes then give an empty text
    // and compare as equal.
    if (args.isEmpty() || !ctl(host, args, &answer))
        return QString();
    // What remains is turned into compact JSON, so one string comparison covers a single value as
    // well as a whole folder listing.
    answer.remove(QStringLiteral("ok"));
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

QProcess* TestE2eFaults::startCli(const QStringList& args)
{
    // Returns without waiting, so the caller can act while the request is still running. The
    // caller deletes the process; having the test object as parent frees it when a failed check
    // leaves the caller early.
    auto* pCli = new QProcess(this);
    QStringList expanded;
    // The folder of the test is known only at run time, so the tables write "%tmp/result.mpf" and
    // the mark is replaced in a copy of each argument.
    for (const QString& arg : args)
        expanded.append(QString(arg).replace(QStringLiteral("%tmp"), m_work.path()));
    pCli->start(CHostFixture::executable(QStringLiteral("orlo-cli")),
                QStringList{QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                            QStringLiteral("--app-dir"), m_host.applDir(), QStringLiteral("--json")}
                    + expanded);
    return pCli;
}

QJsonObject TestE2eFaults::runCli(const QStringList& args)
{
    QProcess* pCli = startCli(args);
    // After a kill the second wait lets the process really end before its output is read and the
    // object is deleted. For a client that finished in time that second wait returns at once.
    // Output that is no JSON gives an empty object, so "ok" reads as false.
    if (!pCli->waitForFinished(60000))
        pCli->kill();
    pCli->waitForFinished();
    const QJsonObject answer = QJsonDocument::fromJson(pCli->readAllStandardOutput()).object();
    delete pCli;
    return answer;
}

void TestE2eFaults::badFaultIsRefused_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown service") << QStringList{"dat", "read", "1"} << "no operation 'dat read'";
    QTest::newRow("unknown operation") << QStringList{"data", "reed", "1"} << "no operation 'data reed'";
    QTest::newRow("no code") << QStringList{"data", "read"} << "a fault is SERVICE OPERATION CODE";
    QTest::newRow("code not a number") << QStringList{"data", "read", "x1"} << "'x1' is no code of data read";
    QTest::newRow("cancel of a call") << QStringList{"file", "copyFile", "cancel"} << "'cancel' is no code of file copyFile";
    // The code 0 stands for success, so it needs a delay to have an effect. lateDataAnswer() uses
    // just that combination.
    QTest::newRow("code 0 alone") << QStringList{"pi", "start", "0"} << "code 0 changes nothing without --delay";
    QTest::newRow("times 0") << QStringList{"pi", "start", "1", "--times", "0"} << "--times needs a whole number of at least 1";
    QTest::newRow("delay missing") << QStringList{"pi", "start", "1", "--delay"} << "--delay needs a whole number of at least 0";
    QTest::newRow("match missing") << QStringList{"pi", "start", "1", "--match"} << "--match needs a text";
    // An adviseData fault strikes a delivery that a change of value sets off, so there is no call
    // whose answer could be held back.
    QTest::newRow("late delivery") << QStringList{"data", "adviseData", "1", "--delay", "5"}
                                   << "data adviseData delivers when the value changes: it takes no --delay";
}

void TestE2eFaults::badFaultIsRefused()
{
    QFETCH(QStringList, words);
    QFETCH(QString, error);
    QJsonObject answer;
    QString errInfo;
    // Uses the fixture's own call and not the ctl() helper, because the error text is what is
    // tested here. The table gives only the beginning of that text.
    QVERIFY(!m_host.ctl(QStringList{QStringLiteral("nc"), QStringLiteral("fault")} + words, answer, errInfo));
    QVERIFY2(errInfo.startsWith(error), qPrintable(errInfo));
    // A refused command must not leave a half-understood fault behind, since that would strike in
    // some later case.
    QCOMPARE(faultsLeft(m_host), 0);
}

void TestE2eFaults::clientRequestFails_data()
{
    QTest::addColumn<Steps>("faults");
    QTest::addColumn<QStringList>("request"); // orlo-cli's arguments
    QTest::addColumn<QString>("errInfo");     // what the client gets; empty: the call succeeds
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QStringList>("probe"); // a control command whose answer must not change

    // The log texts below follow from these arguments: "read-r 0 5" is logged as Index=0, Count=5,
    // and "write-r 3" with the two values 1.5 and -2.25 as Index=3, Count=2.
    const QStringList readR{"read-r", "0", "5"};
    const QStringList writeR{"write-r", "3", "1.5", "-2.25"};
    // Covers the same start 3 and count 2 as writeR, so the probe looks at both values of the
    // refused write.
    const QStringList rows{"nc", "get", "/Channel/Parameter/r[u1,3,#2]"};
    const QStringList exists{"exists", ResultFile};
    const QStringList download{"download", ResultFile, "%tmp/result.mpf"};
    const QStringList upload{"upload", "program", "%tmp/FAULT1.MPF"};
    const QStringList programs{"nc", "files", ProgramDir};
    const QString uploadFailed = QStringLiteral("Upload file failed. Peer=%peer, FileType=Program, FileName=FAULT1.MPF, ErrInfo=");

    QTest::newRow("R count refused")
        << Steps{{"data", "read", "0x30000f", "--match", "numRParams", "--times", "1"}} << readR
        << "Cannot get the count of R variable"
        << "Read R variable failed. Peer=%peer, Index=0, Count=5, ErrInfo=Cannot get the count of R variable"
        << QStringList();
    // The plug-in asks for the count of R variables before it touches the values. Matching on
    // "numRParams" or on "Parameter/r[" decides which of these two reads fails, and each has its
    // own error text.
    QTest::newRow("R values refused")
        << Steps{{"data", "read", "0x300003", "--match", "Parameter/r[", "--times", "1"}} << readR
        << "Cannot read R variable"
        << "Read R variable failed. Peer=%peer, Index=0, Count=5, ErrInfo=Cannot read R variable" << QStringList();
    QTest::newRow("R count for a write refused")
        << Steps{{"data", "read", "0x30000f", "--match", "numRParams", "--times", "1"}} << writeR
        << "Cannot get the count of R variable"
        << "Write R variable failed. Peer=%peer, Index=3, Count=2, ErrInfo=Cannot get the count of R variable"
        << rows;
    QTest::newRow("R write refused")
        << Steps{{"data", "write", "0x300005", "--match", "Parameter/r[", "--times", "1"}} << writeR
        << "Cannot write R variable"
        << "Write R variable failed. Peer=%peer, Index=3, Count=2, ErrInfo=Cannot write R variable" << rows;
    QTest::newRow("NC path check refused")
        << Steps{{"file", "isPathNC", "0x81501004", "--times", "1"}} << exists << "Cannot check if path is NC (0x81501004)"
        << "Check file exists failed. Peer=%peer, File=" + ResultFile + ", ErrInfo=Cannot check if path is NC (0x81501004)"
        << QStringList();
    QTest::newRow("NC file check refused")
        << Steps{{"file", "exist", "0x81501004", "--match", "RESULT.MPF", "--times", "1"}} << exists
        << "Cannot check if file exists (0x81501004)"
        << "Check file exists failed. Peer=%peer, File=" + ResultFile + ", ErrInfo=Cannot check if file exists (0x81501004)"
        << QStringList();
    QTest::newRow("download copy refused")
        << Steps{{"file", "copyFile", "0x81501004", "--match", "RESULT.MPF", "--times", "1"}} << download
        << "Cannot copy file (0x81501004)"
        << "Download file failed. Peer=%peer, File=" + ResultFile + ", ErrInfo=Cannot copy file (0x81501004)"
        << QStringList();
    QTest::newRow("upload NC path check refused")
        << Steps{{"file", "isPathNC", "0x81501004", "--times", "1"}} << upload << "Cannot check if path is NC (0x81501004)"
        << uploadFailed + "Cannot check if path is NC (0x81501004)" << programs;
    // Two faults work together. The failing check of the folder makes the plug-in go on to create
    // it, and that second call is refused as well. With the first fault alone the creation would
    // not be refused, and with the second alone it might not be reached, as the folder is there.
    QTest::newRow("upload folder cannot be created")
        << Steps{{"file", "exist", "0x81501004", "--match", "TARVEX.WPD", "--times", "1"},
                 {"file", "createFolder", "0x81501007", "--times", "1"}}
        << upload << "Cannot create folder " + ProgramDir + " (0x81501007)"
        << uploadFailed + "Cannot create folder " + ProgramDir + " (0x81501007)" << programs;
    // The code 0x81501031 is reported in words, while other codes appear as numbers. The wording
    // depends on the call: a folder path here, a file name when the move is refused with the same
    // code.
    QTest::newRow("upload folder path too long")
        << Steps{{"file", "exist", "0x81501004", "--match", "TARVEX.WPD", "--times", "1"},
                 {"file", "createFolder", "0x81501031", "--times", "1"}}
        << upload << "Cannot create folder " + ProgramDir + " (Folder path is too long)"
        << uploadFailed + "Cannot create folder " + ProgramDir + " (Folder path is too long)" << programs;
    QTest::newRow("upload move refused")
        << Steps{{"file", "moveFile", "0x81501004", "--times", "1"}} << upload
        << "Cannot move file FAULT1.MPF to folder " + ProgramDir + " (0x81501004)"
        << uploadFailed + "Cannot move file FAULT1.MPF to folder " + ProgramDir + " (0x81501004)" << programs;
    QTest::newRow("upload name too long")
        << Steps{{"file", "moveFile", "0x81501031", "--times", "1"}} << upload << "File name is too long"
        << uploadFailed + "File name is too long" << programs;
    // The probe reads the selected program, so a refused selection must leave the former one in
    // place.
    QTest::newRow("selection refused")
        << Steps{{"file", "select", "0x8150100b", "--times", "1"}} << QStringList{"select", ResultFile}
        << "Cannot select program (0x8150100b)"
        << "Select program failed. Peer=%peer, Program=" + ResultFile + ", ErrInfo=Cannot select program (0x8150100b)"
        << QStringList{"nc", "get", "/Channel/ProgramInfo/selectedWorkPProg[u1,1]"};
    // The calibration points are still delivered, from what could be read.
    QTest::newRow("calibration machine data unreadable")
        << Steps{{"data", "read", "0x300002", "--match", "TRAFO5_BASE_TOOL", "--times", "1"}}
        << QStringList{"calibration"} << QString() << "Cannot read MD24550(MC_TRAFO5_BASE_TOOL_1). ErrCode=-78"
        << QStringList();
}

void TestE2eFaults::clientRequestFails()
{
    QFETCH(Steps, faults);
    QFETCH(QStringList, request);
    QFETCH(QString, errInfo);
    QFETCH(QString, logLine);
    QFETCH(QStringList, probe);

    const QString upload = m_work.filePath(QStringLiteral("FAULT1.MPF"));
    QVERIFY(CHostFixture::writeFile(upload, "G0 X1\nM30\n"));
    // "this->" is needed because the fetched column named probe hides the method.
    const QString before = this->probe(m_host, probe);
    const int nFrom = logTexts(m_host).size();
    // The faults are set last, after the first probe and the log count. The probe uses the same
    // services and could otherwise spend a fault meant for the client's request.
    QVERIFY(setFaults(m_host, faults));

    const QJsonObject answer = runCli(request);
    QCOMPARE(answer.value(QStringLiteral("err_info")).toString(), errInfo);
    QCOMPARE(answer.value(QStringLiteral("ok")).toBool(), errInfo.isEmpty());
    QVERIFY(waitForLogLine(m_host, nFrom, logLine));
    // Taken before the request is repeated below, because the repeated request succeeds and does
    // change the NC.
    QCOMPARE(this->probe(m_host, probe), before);
    // A refused download must not leave a partial or empty file. The check also holds for the rows
    // that download nothing, as the file is removed at the end of each row.
    QVERIFY(!QFile::exists(m_work.filePath(QStringLiteral("result.mpf"))));

    // The fault is spent: the same request is served.
    QCOMPARE(faultsLeft(m_host), 0);
    // Written again so that the repeated request starts from the same local file, whatever became
    // of it in the first one.
    QVERIFY(CHostFixture::writeFile(upload, "G0 X1\nM30\n"));
    QVERIFY(runCli(request).value(QStringLiteral("ok")).toBool());
    QFile::remove(m_work.filePath(QStringLiteral("result.mpf")));
}

void TestE2eFaults::lateDataAnswer_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("errInfo");

    // Ten minutes: the data service gives up after its time-out of 5 s.
    QTest::newRow("later than the time-out") << 600000 << "Cannot get the count of R variable";
    QTest::newRow("late within the time-out") << 1500 << QString();
}

// A late answer blocks the GUI thread no longer than the data service's time-out:
// the client's call ends with its outcome, and the operator's screen answers again.
void TestE2eFaults::lateDataAnswer()
{
    QFETCH(int, delayMs);
    QFETCH(QString, errInfo);

    const int nFrom = logTexts(m_host).size();
    // Code 0 with a delay changes when the answer comes and not what it says. The row with 1500 ms
    // therefore still expects two values.
    QVERIFY(setFaults(m_host, {{"data", "read", "0", "--delay", QString::number(delayMs), "--match", "numRParams",
                                "--times", "1"}}));
    // Started without waiting, unlike runCli(), because the checks below have to fall into the
    // time while the request hangs.
    QProcess* pCli = startCli({QStringLiteral("read-r"), QStringLiteral("0"), QStringLiteral("2")});
    // The connection line shows that the request has reached the server. Without this wait the
    // screen might be asked before the call began, and the check would prove nothing.
    QVERIFY(waitForLogLine(m_host, nFrom, QStringLiteral("ORLO Net client connected. Peer=%peer, Method=ReadRParameters")));
    // The screen answers the operator while the call waits (at most the time-out).
    QVERIFY(!m_host.show().isEmpty());
    QVERIFY(pCli->waitForFinished(LongWaitMs));
    const QJsonObject answer = QJsonDocument::fromJson(pCli->readAllStandardOutput()).object();
    delete pCli;
    QCOMPARE(answer.value(QStringLiteral("err_info")).toString(), errInfo);
    QCOMPARE(answer.value(QStringLiteral("ok")).toBool(), errInfo.isEmpty());
    // "read-r 0 2" asks for two values. A failed call must deliver none, not a part of them.
    QCOMPARE(answer.value(QStringLiteral("values")).toArray().size(), errInfo.isEmpty() ? 2 : 0);
    QVERIFY(waitForLogLine(m_host, nFrom,
                           errInfo.isEmpty() ? QStringLiteral("Read R variable succeeded. Peer=%peer, Index=0, Count=2")
                                             : "Read R variable failed. Peer=%peer, Index=0, Count=2, ErrInfo=" + errInfo));
    QCOMPARE(faultsLeft(m_host), 0);
}

void TestE2eFaults::requestFileFails_data()
{
    QTest::addColumn<Steps>("faults");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("state"); // the outcome the client sees
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("unchanged"); // an NC address

    // The first number chooses the kind of request: 1 work offset, 2 tool offset, 3 variable
    // write, 4 variable read. Places with "#" carry no value, so the log text of this line names
    // X=0.5 alone.
    const QString workOffset = QStringLiteral("1 1 0 G54 0 0 # # # # # 0.5 0");
    const QString workOffsetFailed =
        QStringLiteral("Update work offset failed. ReqFile=%req, GCode=G54, IsRot=0, X=0.5, ErrInfo=");
    QTest::newRow("variable write refused")
        << Steps{{"data", "write", "0x300005", "--match", "TVX_VAR", "--times", "1"}} << "3 1 0 7 1.5" << "failed"
        << "Write variable failed. ReqFile=%req, ErrInfo=Cannot set TVX_VAR[7]=1.5" << TvxVar7;
    // A failed request must not be counted down either. These rows watch the sync variable, which
    // the test sets to 3 beforehand, and expect it to stay 3.
    QTest::newRow("variable read refused")
        << Steps{{"data", "read", "0x300002", "--match", "TVX_VAR", "--times", "1"}} << "4 1 0 7 VAR7.RES" << "failed"
        << "Read variable failed. ReqFile=%req, ErrInfo=Cannot read TVX_VAR[7]" << SyncVar;
    // A count-down that fails does not fail the request.
    QTest::newRow("sync variable unreadable")
        << Steps{{"data", "read", "0x300002", "--match", "TVX_VINT", "--times", "1"}} << "3 1 0 7 2.5" << "succeeded"
        << "Decrement sync var failed. ReqFile=%req, ErrInfo=Cannot get TVX_VINT[1]" << SyncVar;
    // The value 2 in the text is the 3 set by the test less one. The request itself is already
    // done by then, so its state remains "succeeded".
    QTest::newRow("sync variable write refused")
        << Steps{{"data", "write", "0x300005", "--match", "TVX_VINT", "--times", "1"}} << "3 1 0 7 3.5" << "succeeded"
        << "Decrement sync var failed. ReqFile=%req, ErrInfo=Cannot set TVX_VINT[1]=2" << SyncVar;
    QTest::newRow("axis count unreadable")
        << Steps{{"data", "read", "0x300002", "--match", "numMachAxes", "--times", "1"}} << workOffset << "failed"
        << workOffsetFailed + "Cannot GetNumMachAxes or Num<=2" << SyncVar;
    QTest::newRow("frame activation refused")
        << Steps{{"pi", "start", "0x81503002", "--times", "1"}} << workOffset << "failed"
        << workOffsetFailed + "Cannot set Wofs[1].Row[%n]=%any" << SyncVar;
    QTest::newRow("tool length unreadable")
        << Steps{{"data", "read", "0x300003", "--match", "edgeData", "--times", "1"}} << "2 1 0 1 # # # 0.5" << "failed"
        << "Update tool offset failed. ReqFile=%req, ToolNumber=1, Length=0.5, ErrInfo=Cannot get Tool[1].Length"
        << "/Tool/Compensation/edgeData[u1,c1,12]";
    // The request gives a diameter while the NC keeps a radius, so the error text speaks of
    // Tool[1].Radius. The computed value is left open with %any.
    QTest::newRow("tool radius write refused")
        << Steps{{"data", "write", "0x300005", "--match", "edgeData", "--times", "1"}} << "2 1 0 1 # # 0.02 #" << "failed"
        << "Update tool offset failed. ReqFile=%req, ToolNumber=1, Diameter=0.02, ErrInfo=Cannot set Tool[1].Radius=%any"
        << "/Tool/Compensation/edgeData[u1,c1,15]";
}

// The part program's requests, handed over by a client in server mode.
void TestE2eFaults::requestFileFails()
{
    QFETCH(Steps, faults);
    QFETCH(QString, firstLine);
    QFETCH(QString, state);
    QFETCH(QString, logLine);
    QFETCH(QString, unchanged);

    // Gives each row the same starting value. Rows that succeed count it down, and the log texts
    // rely on the 3.
    QVERIFY(ctl(m_host, {QStringLiteral("nc"), QStringLiteral("set"), SyncVar, QStringLiteral("3"), QStringLiteral("--type"),
                         QStringLiteral("int")}));
    const QString before = probe(m_host, {QStringLiteral("nc"), QStringLiteral("get"), unchanged});
    const QString file = m_work.filePath(QStringLiteral("probe.req"));
    QVERIFY(CHostFixture::writeFile(file, (firstLine + QStringLiteral("\n")).toUtf8()));
    const int nFrom = logTexts(m_host).size();
    QVERIFY(setFaults(m_host, faults));

    const QJsonObject answer = runCli({QStringLiteral("req"), file});
    // The state is checked apart from the log line because the two can differ: a count-down that
    // fails is logged as failed while the client sees "succeeded".
    QCOMPARE(answer.value(QStringLiteral("state")).toString(), state);
    QVERIFY(waitForLogLine(m_host, nFrom, logLine));
    QCOMPARE(probe(m_host, {QStringLiteral("nc"), QStringLiteral("get"), unchanged}), before);
    // Comes after the second probe, so the count covers the request and the check of what it left
    // unchanged.
    QCOMPARE(faultsLeft(m_host), 0);
}

void TestE2eFaults::ncEventFails_data()
{
    QTest::addColumn<Steps>("faults");
    QTest::addColumn<Steps>("actions"); // as the machine and its part program act
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("address"); // an NC variable and the value it keeps
    QTest::addColumn<QString>("value");
    QTest::addColumn<Steps>("reset");

    // Setting a variable to 1 or 2 plays the part program's side of the exchange. Each such action
    // has a reset list, since a value that is already set brings no new event in the next row.
    const QStringList trigger{"nc", "set", TvxFile, "1", "--type", "int"};
    const Steps resetTrigger{{"nc", "set", TvxFile, "0", "--type", "int"}};
    const QStringList askOperator{"nc", "set", DialogFlag, "1", "--type", "int"};
    const Steps resetDialog{{"nc", "set", DialogFlag, "0", "--type", "int"}};
    const QStringList sphereDone{"nc", "set", SphereState, "2", "--type", "double"};
    const Steps resetSphere{{"nc", "set", SphereState, "0", "--type", "double"}};

    // The kept values show the order of the work: copy to a .cnp file, set the trigger back,
    // rename to .cna. While the copy or the setting back fails, the trigger stays 1, and the part
    // program can see that its result was not taken.
    QTest::newRow("result file copy refused")
        << Steps{{"file", "copyFile", "0x81501004", "--match", "RESULT.MPF", "--times", "1"}} << Steps{trigger}
        << "Handle TVX result file failed. ErrInfo=Cannot copy result file " + ResultFile + " to %any.cnp, ErrCode=0x81501004"
        << TvxFile << "1" << resetTrigger;
    QTest::newRow("result trigger reset refused")
        << Steps{{"data", "write", "0x300005", "--match", "TVX_FILE", "--times", "1"}} << Steps{trigger}
        << "Handle TVX result file failed. ErrInfo=Cannot set TVX_FILE to 0, ErrCode=-77" << TvxFile << "1"
        << resetTrigger;
    // As in the upload rows, the failing check of the folder is what leads the plug-in to create
    // it, so that the second fault can strike.
    QTest::newRow("journal folder cannot be created")
        << Steps{{"file", "exist", "0x81501004", "--match", "journal", "--times", "1"},
                 {"file", "createFolder", "0x81501007", "--times", "1"}}
        << Steps{trigger} << "Handle TVX result file failed. ErrInfo=Cannot create folder %any, ErrCode=0x81501007"
        << TvxFile << "1" << resetTrigger;
    // The one trigger row that ends with 0. The trigger is set back before the rename, so a
    // refused rename comes too late to keep it, and no reset is needed.
    QTest::newRow("journal rename refused")
        << Steps{{"file", "moveFile", "0x81501004", "--match", ".cnp", "--times", "1"}} << Steps{trigger}
        << "Handle TVX result file failed. ErrInfo=Cannot rename result file %any.cnp to %any.cna, ErrCode=0x81501004"
        << TvxFile << "0" << Steps{};
    // Here the delivery of the new value fails, not a call of the plug-in. The log shows the code
    // as it was set, 0x30000f, whereas refused reads and writes appear as -78 and -77.
    QTest::newRow("result trigger delivered with an error")
        << Steps{{"data", "adviseData", "0x30000f", "--match", "TVX_FILE", "--times", "1"}} << Steps{trigger}
        << "Get TVX result file state failed. HandleID=%n, VarName=TVX_FILE, ErrCode=0x30000f" << TvxFile << "1"
        << resetTrigger;
    QTest::newRow("dialog request unreadable")
        << Steps{{"data", "read", "0x300002", "--match", "TVX_DIALOG_VSTR", "--times", "1"}} << Steps{askOperator}
        << "Get dialog data failed. ErrCode=-78" << DialogFlag << "1" << resetDialog;
    QTest::newRow("dialog flag delivered with an error")
        << Steps{{"data", "adviseData", "0x30000f", "--match", "TVX_DIALOG_VINT[1]", "--times", "1"}}
        << Steps{askOperator} << "Get dialog state failed. HandleID=%n, VarName=TVX_DIALOG_VINT[1], ErrCode=0x30000f"
        << DialogFlag << "1" << resetDialog;
    QTest::newRow("sphere result unreadable")
        << Steps{{"data", "read", "0x300002", "--match", "TVX_FINDSPHERE[1,7]", "--times", "1"}} << Steps{sphereDone}
        << "Get findspherecenter result failed. ErrCode=-78" << SphereState << "2" << resetSphere;
    QTest::newRow("sphere state reset refused")
        << Steps{{"data", "write", "0x300005", "--match", "TVX_FINDSPHERE[4]", "--times", "1"}} << Steps{sphereDone}
        << "Set findspherecenter state failed. ErrCode=-77" << SphereState << "2" << resetSphere;
    QTest::newRow("sphere state delivered with an error")
        << Steps{{"data", "adviseData", "0x30000f", "--match", "TVX_FINDSPHERE[4]", "--times", "1"}}
        << Steps{sphereDone} << "Get findspherecenter state failed. HandleID=%n, VarName=TVX_FINDSPHERE[4], ErrCode=0x30000f"
        << SphereState << "2" << resetSphere;
    // The alarm itself is real and the state variable reads 1. What fails is the message about it,
    // so the alarm has to be taken away again afterwards.
    QTest::newRow("channel alarm delivered with an error")
        << Steps{{"data", "adviseData", "0x30000f", "--match", "chanAlarm", "--times", "1"}}
        << Steps{{"nc", "alarm", "come", "700", "Door open"}}
        << "Get status failed. HandleID=%n, VarName=chanAlarm[u1,1], ErrCode=0x30000f"
        << "/Channel/State/chanAlarm[u1,1]" << "1" << Steps{{"nc", "alarm", "go", "700"}};
    QTest::newRow("axis positions delivered with an error")
        << Steps{{"data", "adviseData", "0x30000f", "--match", "actProgPos", "--times", "1"}}
        << Steps{{"nc", "move", "X", "7.5"}} << "Get axespos failed. HandleID=%n, VarName=actProgPos[u1,1,%n,#%n], ErrCode=0x30000f"
        << "/Channel/GeometricAxis/actProgPos[u1,1,2]" << "7.5" << Steps{{"nc", "move", "X", "0"}};
}

void TestE2eFaults::ncEventFails()
{
    QFETCH(Steps, faults);
    QFETCH(Steps, actions);
    QFETCH(QString, logLine);
    QFETCH(QString, address);
    QFETCH(QString, value);
    QFETCH(Steps, reset);

    const int nFrom = logTexts(m_host).size();
    // The faults must be in place before the action, because the change of value sets off the
    // plug-in's work at once.
    QVERIFY(setFaults(m_host, faults));
    for (const QStringList& action : qAsConst(actions))
        QVERIFY(ctl(m_host, action));
    QVERIFY(waitForLogLine(m_host, nFrom, logLine));
    QJsonObject answer;
    QVERIFY(ctl(m_host, {QStringLiteral("nc"), QStringLiteral("get"), address}, &answer));
    // The answer may hold a JSON number. Going through QVariant turns 1 into "1" and 7.5 into
    // "7.5", so one text column serves integer and decimal variables.
    QCOMPARE(answer.value(QStringLiteral("value")).toVariant().toString(), value);
    // Counted before the reset, because setting the variable back is a change too and could spend
    // a fault that the action itself failed to reach.
    QCOMPARE(faultsLeft(m_host), 0);
    for (const QStringList& action : qAsConst(reset))
        QVERIFY(ctl(m_host, action));
    // Gives the data service time to sample the value that was set back. If the next row set 1
    // again at once, the 0 in between might go unseen and no event would follow.
    QTest::qWait(SettleMs);
}

void TestE2eFaults::operatorActionFails_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<Steps>("before"); // the operator's steps before the fault
    QTest::addColumn<Steps>("faults");
    QTest::addColumn<Steps>("after");
    QTest::addColumn<QString>("status"); // the screen's status bar
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QStringList>("probe");

    const QString settings = QStringLiteral("screenSettings");
    const Steps toUgud{{"softkey", "myVr", "4", "=screenUGUD"}};
    // The first press of key 8 brings up the question on the message screen, the second confirms
    // it and leads back to the settings.
    const Steps activate{{"softkey", "myVr", "8", "=screenMessage"}, {"softkey", "myVr", "8", "=screenSettings"}};
    const QStringList defFiles{"nc", "files", "//NC/DEF.DIR"};
    // No step comes before the fault, so it strikes when the UGUD screen loads its file. The next
    // row opens that screen first and sets the same fault afterwards, so that it strikes when the
    // file is saved.
    QTest::newRow("UGUD load: file service does not start")
        << settings << Steps{} << Steps{{"file", "init", "0x81501009", "--times", "1"}}
        << toUgud << "Cannot load UGUD file"
        << "Load UGUD file failed. File=" + UgudFile + ", ErrInfo=Cannot init filesvc" << defFiles;
    QTest::newRow("UGUD save: file service does not start")
        << settings << toUgud << Steps{{"file", "init", "0x81501009", "--times", "1"}} << activate
        << "Activate UGUD failed. ErrInfo=Cannot save file"
        << "Activate UGUD failed. File=" + UgudFile + ", ErrInfo=Cannot init filesvc" << defFiles;
    QTest::newRow("UGUD check refused")
        << settings << toUgud << Steps{{"pm", "CheckForDefinitionFiles", "1", "--times", "1"}} << activate
        << "Activate UGUD failed. ErrInfo=Cannot check file"
        << "Activate UGUD failed. File=" + UgudFile + ", ErrInfo=Cannot check file" << defFiles;
    QTest::newRow("UGUD activation refused")
        << settings << toUgud << Steps{{"pm", "ActivateDefinitionFiles", "1", "--times", "1"}} << activate
        << "Activate UGUD failed. ErrInfo=Cannot activate file"
        << "Activate UGUD failed. File=" + UgudFile + ", ErrInfo=Cannot activate file" << defFiles;
    // JobCompleted is the report at the end of an activation that was started without error. A
    // canceled one has no codes to show, so the log text ends with an empty ErrCodes.
    QTest::newRow("UGUD activation canceled")
        << settings << toUgud << Steps{{"pm", "JobCompleted", "cancel", "--times", "1"}} << activate
        << "Activate UGUD failed. ErrInfo=Canceled" << "Activate UGUD failed. ErrInfo=Canceled, ErrCodes=" << defFiles;
    // The failure comes half a second after the start was accepted. The operator is back on the
    // settings by then, which is why the test waits for the status text.
    QTest::newRow("UGUD activation fails late")
        << settings << toUgud << Steps{{"pm", "JobCompleted", "0x81502001", "--delay", "500", "--times", "1"}}
        << activate << "Activate UGUD failed. ErrCodes=0x81502001" << "Activate UGUD failed. ErrCodes=0x81502001"
        << defFiles;

    // Browsing for the program folder: the field has the focus once the operator typed in it.
    QTest::newRow("file browser: file service does not start")
        << settings << Steps{{"type", "editProgramDir", ProgramDir}} << Steps{{"file", "init", "0x81501009", "--times", "1"}}
        << Steps{{"softkey", "myVr", "3", "=screenFileBrowser"}} << QString() << "Cannot init filesvc (0x81501009)"
        << QStringList();

    // The export screen watches the USB drives for plugging in and out.
    QTest::newRow("log export: drives cannot be watched")
        << "screenLog" << Steps{} << Steps{{"file", "registerForDriveNotifications", "0x81501004", "--times", "1"}}
        << Steps{{"softkey", "myVr", "2", "=screenLogExport"}} << QString()
        << "Cannot registerForDriveNotifications (0x81501004)" << QStringList();

    const QString sphere = QStringLiteral("screenFindSphereCenter");
    const Steps inputs{{"type", "SlGfwLineEdit#0", "10"}, {"type", "SlGfwLineEdit#1", "2"}};
    const Steps run{{"softkey", "myVr", "1", "=screenMessage"}, {"softkey", "myVr", "8", "=screenFindSphereCenter"}};
    // Each refused run must leave the watched input value in the NC as it was, even when the
    // refusal comes from the file service and not from the write itself.
    const QStringList params{"nc", "get", "/NC/_N_NC_GD3_ACX/TVX_FINDSPHERE[1,3]"};
    const QString runFailed = QStringLiteral("Run program failed. PrgName=find_sphere_center.mpf, ErrInfo=");
    QTest::newRow("sphere run: file service does not start")
        << sphere << inputs << Steps{{"file", "init", "0x81501009", "--times", "1"}} << run
        << "Run program failed. ErrInfo=Cannot init filesvc (0x81501009)" << runFailed + "Cannot init filesvc (0x81501009)"
        << params;
    // The code 0x8300c4bc is shown to the operator in words. The next row refuses the same copy
    // with another code, which appears as a number.
    QTest::newRow("sphere run: program occupied")
        << sphere << inputs << Steps{{"file", "copyFile", "0x8300c4bc", "--match", "find_sphere", "--times", "1"}} << run
        << "Run program failed. ErrInfo=Program is occupied" << runFailed + "Program is occupied" << params;
    QTest::newRow("sphere run: copy refused")
        << sphere << inputs << Steps{{"file", "copyFile", "0x81501004", "--match", "find_sphere", "--times", "1"}} << run
        << "Run program failed. ErrInfo=Cannot copy program (0x81501004)" << runFailed + "Cannot copy program (0x81501004)"
        << params;
    QTest::newRow("sphere run: selection refused")
        << sphere << inputs << Steps{{"file", "select", "0x8150100b", "--times", "1"}} << run
        << "Run program failed. ErrInfo=Cannot select program (0x8150100b)"
        << runFailed + "Cannot select program (0x8150100b)" << params;
    QTest::newRow("sphere run: inputs refused")
        << sphere << inputs << Steps{{"data", "write", "0x300005", "--match", "TVX_FINDSPHERE", "--times", "1"}} << run
        << "Run program failed. ErrInfo=Cannot save input values (-77)" << runFailed + "Cannot save input values (-77)"
        << params;
}

void TestE2eFaults::operatorActionFails()
{
    QFETCH(QString, screen);
    QFETCH(Steps, before);
    QFETCH(Steps, faults);
    QFETCH(Steps, after);
    QFETCH(QString, status);
    QFETCH(QString, logLine);
    QFETCH(QStringList, probe);

    QVERIFY(ctl(m_host, {QStringLiteral("screen"), screen}));
    for (const QStringList& args : qAsConst(before))
        QVERIFY(step(m_host, args));
    const QString unchanged = this->probe(m_host, probe);
    // Counted after the preparing steps, so that lines logged while a screen was opened normally
    // are left out.
    const int nFrom = logTexts(m_host).size();
    QVERIFY(setFaults(m_host, faults));
    for (const QStringList& args : qAsConst(after))
        QVERIFY(step(m_host, args));

    // Polled, because a step returns as soon as its screen is shown while the outcome may come
    // later. Rows with an empty status expect that the bar shows nothing.
    QTRY_COMPARE_WITH_TIMEOUT(CHostFixture::barText(m_host.show(), QStringLiteral("status"), 0), status, LongWaitMs);
    QVERIFY(waitForLogLine(m_host, nFrom, logLine));
    QCOMPARE(this->probe(m_host, probe), unchanged);
    // The operator stays where the failed action left him, in the plug-in's area.
    QCOMPARE(m_host.show().value(QStringLiteral("area")).toString(), QStringLiteral("Vorlane"));
    QCOMPARE(faultsLeft(m_host), 0);
    // "Cancel" closes the modal screens the case opened.
    static const QStringList modalScreens{QStringLiteral("screenUGUD"), QStringLiteral("screenFileBrowser"),
                                          QStringLiteral("screenLogExport")};
    // This concerns the rows that end on a screen they opened. The activation rows have already
    // returned to the settings, and the sphere rows end on a screen that is not in the list.
    if (modalScreens.contains(m_host.show().value(QStringLiteral("screen")).toString()))
        QVERIFY(ctl(m_host, {QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("7")}));
}

void TestE2eFaults::folderListingFails_data()
{
    QTest::addColumn<Steps>("faults");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QString>("answer"); // what becomes of the request file
    QTest::addColumn<QString>("logLine"); // empty: the listing fails silently

    // The test looks for Index=9 and Value=4.5 in the success line, so those two numbers must
    // agree with the text it builds.
    const QByteArray write("3 1 0 9 4.5");
    QTest::newRow("listing refused") << Steps{{"file", "listFolderEx", "0x81501002", "--times", "1"}} << write
                                     << "deleted" << "Cannot list req files. ErrCode=0x81501002";
    QTest::newRow("listing completes with an error")
        << Steps{{"file", "listCompleted", "0x81501002", "--times", "1"}} << write << "deleted" << QString();
    QTest::newRow("listing canceled") << Steps{{"file", "listCompleted", "cancel", "--times", "1"}} << write
                                      << "deleted" << QString();
    QTest::newRow("listing late") << Steps{{"file", "listCompleted", "0", "--delay", "3000", "--times", "1"}}
                                  << write << "deleted" << QString();
    // A failing listing only delays the request, while a failing copy ends it: the request file
    // becomes a .REP file and nothing is carried out.
    QTest::newRow("request copy refused")
        << Steps{{"file", "copyFile", "0x81501004", "--match", ".req", "--times", "1"}} << write << "REP"
        << "Parse req file failed. ReqFile=%any.req, ErrInfo=Cannot copy req file to %any (0x81501004)";
    QTest::newRow("result copy refused")
        << Steps{{"file", "copyFile", "0x81501004", "--match", ".RES", "--times", "1"}} << QByteArray("4 1 0 9 VAR9.RES")
        << "REP"
        << "Read variable failed. ReqFile=%any.req, Index=9, Value=%any, ErrInfo=Cannot copy res file VAR9.RES to "
           "//127.0.0.1/tarvex/req/VAR9.RES, ErrCode=0x81501004";
}

// A request folder the file service cannot list is listed again at the next tick: no
// request is lost, none is done twice.
void TestE2eFaults::folderListingFails()
{
    QFETCH(Steps, faults);
    QFETCH(QByteArray, firstLine);
    QFETCH(QString, answer);
    QFETCH(QString, logLine);

    const int nFrom = logTexts(m_folder).size();
    QVERIFY(setFaults(m_folder, faults));
    // The name comes from the row's tag without blanks, "listing late" giving "faultlistinglate".
    // Each row so has its own files, and a .REP file left by one cannot mislead another.
    const QString name =
        dropRequest(m_folder, QStringLiteral("fault%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' ')), firstLine);
    QVERIFY(!name.isEmpty());

    // The .req file goes away in both outcomes. Whether a .REP file took its place tells a refused
    // request from a finished one.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(name + QStringLiteral(".req")), LongWaitMs);
    const bool bRefused = answer == QLatin1String("REP");
    QCOMPARE(QFile::exists(name + QStringLiteral(".REP")), bRefused);
    if (!logLine.isEmpty())
        QVERIFY(waitForLogLine(m_folder, nFrom, logLine));
    const QString done =
        QStringLiteral("Write variable succeeded. ReqFile=%1.req, Index=9, Value=4.5").arg(QFileInfo(name).fileName());
    if (!bRefused)
        QVERIFY(waitForLogLine(m_folder, nFrom, done));
    // The count must be exact: 1 shows that listing the folder again did not carry out the request
    // twice, and 0 that a refused one was not carried out at all.
    QCOMPARE(logTexts(m_folder).mid(nFrom).count(done), bRefused ? 0 : 1);
    QCOMPARE(faultsLeft(m_folder), 0);
}

void TestE2eFaults::faultFromPowerOn_data()
{
    QTest::addColumn<QString>("faults"); // the installation's nc/faults
    QTest::addColumn<QString>("logLine");

    // Each line of the faults text is one fault in the words of "nc fault". A line that starts
    // with "#" is a comment, which the row about the trigger subscription makes use of.
    QTest::newRow("alarm service does not start") << "alarm init -4 --times 1" << "Cannot init alarm handle. ErrCode=-4";
    QTest::newRow("alarm categories unknown")
        << "alarm queryCategories -1 --times 1" << "Cannot qurey categories of alarm handle. ErrCode=-1";
    QTest::newRow("alarm attributes refused")
        << "alarm setReturnAttributes -5 --times 1" << "Cannot set attributes of alarm handle. ErrCode=-5";
    QTest::newRow("alarm activation refused") << "alarm activate -4 --times 1" << "Cannot activate alarm handle. ErrCode=-4";
    QTest::newRow("status subscription refused")
        << "data multiAdvise 0x300008 --times 1"
        << "Advise hotlink failed. VarNames=/Channel/State/chanStatus[u1,1];/Channel/State/acProg[u1,1];"
           "/Channel/State/chanAlarm[u1,1], ErrCode=0x300008";
    QTest::newRow("result trigger subscription refused")
        << "# the part program's trigger cannot be watched\ndata advise 0x300002 --match TVX_FILE --times 1"
        << "Advise hotlink failed. VarNames=" + TvxFile + ", ErrCode=0x300002";
    // The first fault makes the check of the file fail, so that the plug-in tries to create it and
    // meets the second. The row for the folder works the same way.
    QTest::newRow("result file cannot be created")
        << "file exist 0x81501004 --match RESULT.MPF --times 1\nfile createFile 0x81501007 --times 1"
        << "Cannot create TVX result file. File=" + ResultFile + ", ErrCode=0x81501007";
    QTest::newRow("result folder cannot be created")
        << "file exist 0x81501004 --match TARVEX.WPD --times 1\nfile createFolder 0x81501007 --times 1"
        << "Cannot create TVX result folder. Folder=" + ProgramDir + ", ErrCode=0x81501007";
    QTest::newRow("technology unreadable")
        << "data read 0x300002 --match MCS_TECHNOLOGY --times 1" << "Cannot get cnc type. ErrCode=-78";
    // Read at the start of the machine information, then by the axis position monitor.
    QTest::newRow("axis count unreadable") << "data read 0x300002 --match numMachAxes --times 2" << "Axis not found";
    QTest::newRow("control model unreadable")
        << "data read 0x300002 --match nckType --times 1" << "Cannot get mach model. ErrCode=-78";
}

// Faults the machine has from power-on reach the plug-in's start; it logs each and
// goes on without what failed.
void TestE2eFaults::faultFromPowerOn()
{
    QFETCH(QString, faults);
    QFETCH(QString, logLine);

    // Each row has an installation of its own, because the faults must exist before the start and
    // the two shared hosts are already running.
    CHostFixture host;
    QString errInfo;
    QVERIFY2(host.prepare(errInfo), qPrintable(errInfo));
    // Written after prepare() has set up the installation and before start(), which is the moment
    // these faults are meant for.
    QVERIFY(CHostFixture::writeFile(host.ncDir() + QStringLiteral("/faults"), faults.toUtf8()));
    QVERIFY2(host.start(errInfo), qPrintable(errInfo));
    QVERIFY(waitForLogLine(host, 0, logLine));
    // Shows that the start really made the disturbed calls. The row with --times 2 needs both of
    // its reads for this to become 0.
    QCOMPARE(faultsLeft(host), 0);
    // The rest of the plug-in serves: a part program's request is still answered.
    QVERIFY(!dropRequest(host, QStringLiteral("alive"), "3 1 0 9 4.5").isEmpty());
    QVERIFY(waitForLogLine(host, 0, QStringLiteral("Write variable succeeded. ReqFile=alive.req, Index=9, Value=4.5")));
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
    host.setKeepInstallation(QTest::currentTestFailed());
}

QTEST_GUILESS_MAIN(TestE2eFaults)
#include "tst_e2e_faults.moc"
