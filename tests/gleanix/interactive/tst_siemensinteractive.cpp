// The request-file interpreter on the virtual NC with the file service stand-in: folder mode over
// the request folder of the target share, server mode with the real server library running in
// the application folder. Answers by suffix, result files, the synchronisation variable, and the
// NC rows that tool-offset and work-offset requests change.

#include "LogCapture.h"
#include "NcTestEnvironment.h"

#include "NetServerBinding.h"
#include "api/SiemensAPIOperate.h"
#include "api/SiemensInteractive.h"
#include "cfg/AppCfg.h"

#include <VirtualNc.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QTcpServer>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QString kTarget = QStringLiteral("//127.0.0.1/tarvex");
const QString kReqFolder = kTarget + QStringLiteral("/req");
// The NC address counts from 1 and the request index from 0, so callers pass index + 1: index 5 is
// TVX_VAR[6] here.
const QString kTvxVar = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VAR[%1]");
const QString kSyncVar = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VINT[2]");  // TVX_VINT[1]
// The order is that of NcDelta::first for work offsets: coarse, fine, rotation. %1 is the row.
const char* const kFrameComponents[] = {"/Channel/UserFrame/linShift[u1,%1]",
                                        "/Channel/UserFrame/linShiftFine[u1,%1]",
                                        "/Channel/UserFrame/rotation[u1,%1]"};
// Must match the axes of threeAxisModel; initTestCase compares it with what the NC reports, as
// every frame row in the expectations depends on it.
constexpr int kMachineAxes = 3;
// 100 frames of three axes give rows 1 to 300. G599 is frame 99, so its X lies in row 1 + 99 * 3 =
// 298, still inside the range.
constexpr int kFrameRows = 100 * kMachineAxes;
// Only the edges of these tools are compared before and after a request. A tool that a new row
// changes has to be listed here.
const QList<int> kToolNumbers{1, 2, 3, 4, 5, 12};
// An upper limit for the QTRY macros, which return as soon as their condition holds, so a large
// value costs time only when a test fails.
constexpr int kAnswerTimeoutMs = 10000;

// A change of one NC value: a tool's edge parameter, or a row of a frame component.
struct NcDelta {
    int first = 0;   // T number, or component (0 coarse, 1 fine, 2 rotation)
    int second = 0;  // edge parameter, or row
    // Added to the value read before the request, not an absolute value. Rows may therefore follow
    // each other without the NC being reset.
    double delta = 0;
};
using NcDeltas = QVector<NcDelta>;

// Gives, for example, "/Tool/Compensation/edgeData[u1,c12,15]" for tool 12 and parameter 15.
QString edgeAddress(int tool, int param)
{
    return QStringLiteral("/Tool/Compensation/edgeData[u1,c%1,%2]").arg(tool).arg(param);
}

// The component indexes the array without a check, so it must be 0, 1 or 2. Rows count from 1.
QString frameAddress(int component, int row)
{
    return QString::fromLatin1(kFrameComponents[component]).arg(row);
}

// The machine of the project with the three linear axes only, so that work-offset rows are
// axis + frame * 3.
QJsonObject threeAxisModel()
{
    // QJsonObject holds values, so the channel taken out here is a copy. It must be put back into
    // the model at the end, or the NC would start with the default axes.
    QJsonObject model = CNcTestEnvironment::defaultModel();
    QJsonObject channel = model.value(QStringLiteral("channel")).toObject();
    QJsonArray axes;
    for (const char* name : {"X", "Y", "Z"})
        axes.append(QJsonObject{{QStringLiteral("name"), QLatin1String(name)},
                                {QStringLiteral("type"), QStringLiteral("linear")},
                                {QStringLiteral("geometry"), true},
                                {QStringLiteral("position"), 0.0}});
    channel.insert(QStringLiteral("axes"), axes);
    model.insert(QStringLiteral("channel"), channel);
    return model;
}

// Listening on port 0 lets the system choose a free port. The probe closes when the function
// returns, so the server can then listen on that port.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Creates the parent folders first, as QFile does not. initTestCase relies on this for the orlo
// folder of the ini file. A short write counts as failure.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(content) == content.size();
}

// The marker keeps a missing file apart from an empty one, so a failed comparison shows which of
// the two it was.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces everything from the last dot: ".../REQ1.tmp" with ".REC" gives ".../REQ1.REC". It works
// alike for the .req names of folder mode and the .tmp names of server mode.
QString withSuffix(const QString& path, const char* suffix)
{
    return path.left(path.lastIndexOf(QLatin1Char('.'))) + QLatin1String(suffix);
}

// What became of a request file: "pending" while it is there, else "REC", "REP" or "deleted".
QString answerOf(const QString& localPath)
{
    // The request itself is looked for first, so it counts as unanswered while it exists, whatever
    // else lies beside it. A path that never existed reads as "deleted", so a test must make sure
    // that the file was written.
    if (QFileInfo::exists(localPath))
        return QStringLiteral("pending");
    if (QFileInfo::exists(withSuffix(localPath, ".REC")))
        return QStringLiteral("REC");
    if (QFileInfo::exists(withSuffix(localPath, ".REP")))
        return QStringLiteral("REP");
    return QStringLiteral("deleted");
}

// True for an empty list as well, so a wait on no paths ends at once.
bool allAnswered(const QStringList& localPaths)
{
    return std::none_of(localPaths.cbegin(), localPaths.cend(), [](const QString& path) {
        return answerOf(path) == QLatin1String("pending");
    });
}

QByteArray binaryContent()
{
    // Blanks between the bytes make tokens enough for the checks to reach the code.
    const char head[] = "\x01\xff \x00\x80 \xfe \x07 \x1b\n";
    // The explicit length carries the zero byte in the middle of the head, and the 1 taken off is
    // the literal's terminator. The line feed ends the first line, and the loop then adds every
    // byte value from 255 down to 0.
    QByteArray content(head, sizeof head - 1);
    for (int byte = 255; byte >= 0; --byte)
        content.append(char(byte));
    return content;
}

// The first NC value that is not as expected, as "address: value instead of expected";
// empty when every one is.
QString firstMismatch(const QStringList& addresses, const QMap<QString, double>& actual,
                      const QMap<QString, double>& expected)
{
    for (const QString& address : addresses) {
        // qFuzzyCompare is relative and does not work against 0, so 1.0 is added to both sides. An
        // address missing from a map counts as 0.
        if (!qFuzzyCompare(1.0 + actual.value(address), 1.0 + expected.value(address)))
            return QStringLiteral("%1: %2 instead of %3")
                .arg(address)
                .arg(actual.value(address))
                .arg(expected.value(address));
    }
    return QString();
}

} // namespace

// A test data column needs a type known to the meta-type system, and NcDelta itself is not
// registered. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(NcDeltas)

class TestSiemensInteractive final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void modeIsFixedAtConstruction();
    void pollsOnItsTimer_data();
    void pollsOnItsTimer();
    void answersBySuffix_data();
    void answersBySuffix();
    void serverModeSkipsEmptyAndMissingPaths();
    void folderModeTakesOnlyReqFiles();
    void folderModeTakesOldestFirst_data();
    void folderModeTakesOldestFirst();
    void readVariableReturnsResultFile_data();
    void readVariableReturnsResultFile();
    void resultFileNameMustNotLeaveItsFolder_data();
    void resultFileNameMustNotLeaveItsFolder();
    void folderModeResultLeavesApplicationFilesAlone();
    void syncVarCountsDown_data();
    void syncVarCountsDown();
    void toolOffsetChangesExactlyTheNamedRows_data();
    void toolOffsetChangesExactlyTheNamedRows();
    void workOffsetChangesExactlyTheNamedRows_data();
    void workOffsetChangesExactlyTheNamedRows();
    void destructionWithListingPending();

private:
    bool setServerRunning(bool running);
    bool setWorkOffsetConfig(const QString& type, const QString& axesMap);
    // Starts or stops the server to suit the mode before constructing. Returns nullptr when the
    // server does not reach the wanted state, so callers check the result first.
    std::unique_ptr<CSiemensInteractive> makeInterpreter(bool serverMode);
    // Writes a request file where the mode expects it and returns its local path.
    QString putRequest(bool serverMode, const QString& name, const QByteArray& content);
    // Hands the files to the interpreter (server mode) and starts it.
    static void handOver(CSiemensInteractive& interpreter, const QStringList& localPaths);
    QString reqFolderLocal() const;
    QString serverInbox() const { return m_appDir.filePath(QStringLiteral("inbox")); }
    QString nameIn(bool serverMode, const char* base) const;
    QMap<QString, double> snapshot(const QStringList& addresses) const;
    static QStringList edgeAddresses();
    static QStringList frameAddresses();

    CNcTestEnvironment m_env;
    // One folder for the whole run, holding the server library, its ini file, the inbox and the
    // answers. init empties the inbox and the answer folder between rows.
    QTemporaryDir m_appDir;
    // Shared by all interpreters, which receive the bare pointer. Each test's interpreter is local
    // to it and so ends before cleanupTestCase resets this.
    std::unique_ptr<CSiemensAPIOperate> m_api;
    // Renewed for each row, so counts of log lines cover one row only.
    std::unique_ptr<CLogCapture> m_log;
};

void TestSiemensInteractive::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    // The virtual NC must be running before the API object is made and the axes are read from it.
    QVERIFY2(m_env.start(threeAxisModel()), qPrintable(m_env.errorText()));
    m_api = std::make_unique<CSiemensAPIOperate>();
    int axes = 0;
    // The expected frame rows are worked out as axis + frame * 3. With another axis count they
    // would point at the wrong axis, so the run stops here.
    QCOMPARE(m_api->getNumMachAxes(axes), 0);
    QCOMPARE(axes, kMachineAxes);

    // The server library lies in the application folder, as on a machine. Its answer folder is
    // scanned once at the start only, so that result files stay where the interpreter put them.
    QVERIFY(QFile::link(QStringLiteral(ORLO_SERVER_LIBRARY),
                        m_appDir.filePath(QStringLiteral("libOrloNetServer.so"))));
    // Written before InitNetServer so that the setting is there when the library starts. 3600000
    // ms is one hour, far longer than a test.
    QVERIFY(writeFile(m_appDir.filePath(QStringLiteral("orlo/OrloNetServer.ini")),
                      "[OrloNetServer]\nanswer_poll_ms=3600000\n"));
    QVERIFY(InitNetServer(m_appDir.path()));
    // The setting that the work-offset rows return to after each change.
    QVERIFY(setWorkOffsetConfig(QStringLiteral("FINE"), QStringLiteral("1-2-3-0-0-0")));
}

void TestSiemensInteractive::cleanupTestCase()
{
    // Taken down in the reverse order of the start: the server, then the API object that uses the
    // NC, then the NC itself.
    StopNetServer();
    m_api.reset();
    CVirtualNc::resetInstance();
}

void TestSiemensInteractive::init()
{
    // An empty path would name the working directory.
    const QString reqFolder = reqFolderLocal();
    QVERIFY(!reqFolder.isEmpty());
    // Deleting and recreating the folder also removes sub folders such as FOLDER.req, which
    // removing the files alone would leave behind.
    QVERIFY(QDir(reqFolder).removeRecursively());
    QVERIFY(QDir().mkpath(reqFolder));
    QVERIFY(QDir(serverInbox()).removeRecursively());
    QVERIFY(QDir().mkpath(serverInbox()));
    const QString answerDir = m_appDir.filePath(QStringLiteral("orlo/answer"));
    // Before the server has made the folder the listing is empty and the loop does nothing. Old
    // result files must go, or a later row could find one and take it for its own.
    for (const QString& name : QDir(answerDir).entryList(QDir::Files))
        QVERIFY(QFile::remove(answerDir + QLatin1Char('/') + name));
    // Starts each row from 0, where successful writes leave it. The tests that watch the countdown
    // set their own start value.
    QVERIFY(CNcTestEnvironment::setNcValue(kSyncVar, 0));
    m_log = std::make_unique<CLogCapture>();
}

void TestSiemensInteractive::cleanup()
{
    m_log.reset();
}

// Starts or stops only when the state differs, so a running server is left as it is. The result is
// the state actually reached, not merely that the call was made.
bool TestSiemensInteractive::setServerRunning(bool running)
{
    if (IsServerRunning() != running) {
        if (running)
            StartNetServer(true, QStringLiteral("127.0.0.1"), freePort());
        else
            StopNetServer();
    }
    return IsServerRunning() == running;
}

// Varies only the shift type and the axes map, with fixed values for the rest. The configuration
// is one shared instance, so a change stays until the next call and tests must set it back.
bool TestSiemensInteractive::setWorkOffsetConfig(const QString& type, const QString& axesMap)
{
    QString errInfo;
    return CAppCfg::instance().SetValues(
        kTarget, type, axesMap, QStringLiteral("0"), QStringLiteral("0.0.0.0"),
        QStringLiteral("8510"), QStringLiteral("//NC/SPF.DIR"),
        QStringLiteral("//NC/WKS.DIR/TARVEX.WPD"),
        QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF"), errInfo, false);
}

std::unique_ptr<CSiemensInteractive> TestSiemensInteractive::makeInterpreter(bool serverMode)
{
    // The interpreter takes its mode from the server state while it is constructed, so the server
    // has to be switched first.
    if (!setServerRunning(serverMode))
        return nullptr;
    return std::make_unique<CSiemensInteractive>(m_appDir.path(), m_api.get());
}

// The result of localPath is not looked at here. init checks for an empty string before it deletes
// anything.
QString TestSiemensInteractive::reqFolderLocal() const
{
    QString local;
    CVirtualNc::instance()->fileSystem().localPath(kReqFolder, local);
    return local;
}

QString TestSiemensInteractive::nameIn(bool serverMode, const char* base) const
{
    // The server library stores what it receives under a name of its own, not ending in ".req".
    return QLatin1String(base) + QLatin1String(serverMode ? ".tmp" : ".req");
}

// An empty string means that the file could not be written. Tests should check for it, as answerOf
// reads a path that does not exist as "deleted".
QString TestSiemensInteractive::putRequest(bool serverMode, const QString& name,
                                           const QByteArray& content)
{
    // Both arguments go into one arg call, so a percent sign in the folder is not taken for a
    // place marker.
    const QString path = QStringLiteral("%1/%2").arg(serverMode ? serverInbox() : reqFolderLocal(), name);
    return writeFile(path, content) ? path : QString();
}

// In folder mode the paths are not used, because the interpreter lists the request folder itself.
// In server mode they are queued before the start, so the first pass finds all of them.
void TestSiemensInteractive::handOver(CSiemensInteractive& interpreter,
                                      const QStringList& localPaths)
{
    if (interpreter.isServerMode()) {
        for (const QString& path : localPaths)
            interpreter.addReqFile(path);
    }
    interpreter.start();
    // The first pass at once rather than one interval later.
    interpreter.slotTimer();
}

// Reads the addresses one after the other, not in one step, so it must not run while a request is
// still being worked on. Tests take it before the hand-over and after the answer.
QMap<QString, double> TestSiemensInteractive::snapshot(const QStringList& addresses) const
{
    QMap<QString, double> values;
    for (const QString& address : addresses)
        values.insert(address, CNcTestEnvironment::ncValue(address).toDouble());
    return values;
}

// Six tools with 25 parameters each give 150 addresses, so a write to a wrong tool or a wrong
// parameter of these shows as well.
QStringList TestSiemensInteractive::edgeAddresses()
{
    QStringList addresses;
    for (int tool : kToolNumbers) {
        for (int param = 1; param <= 25; ++param)
            addresses.append(edgeAddress(tool, param));
    }
    return addresses;
}

// Three components with 300 rows each give 900 addresses: every axis of every frame, not just the
// one a request names.
QStringList TestSiemensInteractive::frameAddresses()
{
    QStringList addresses;
    for (int component = 0; component < 3; ++component) {
        for (int row = 1; row <= kFrameRows; ++row)
            addresses.append(frameAddress(component, row));
    }
    return addresses;
}

void TestSiemensInteractive::modeIsFixedAtConstruction()
{
    auto folder = makeInterpreter(false);
    QVERIFY(folder);
    QVERIFY(!folder->isServerMode());
    // Making this interpreter starts the server while the folder interpreter is alive. The check
    // below shows that the older one keeps its mode, and stopping the server then shows the same
    // for the newer one.
    auto server = makeInterpreter(true);
    QVERIFY(server);
    QVERIFY(server->isServerMode());
    QVERIFY(!folder->isServerMode());
    QVERIFY(setServerRunning(false));
    QVERIFY(server->isServerMode());
}

void TestSiemensInteractive::pollsOnItsTimer_data()
{
    QTest::addColumn<bool>("serverMode");
    QTest::newRow("server") << true;
    QTest::newRow("folder") << false;
}

void TestSiemensInteractive::pollsOnItsTimer()
{
    QFETCH(bool, serverMode);
    auto interpreter = makeInterpreter(serverMode);
    QVERIFY(interpreter);
    // NeedSave 1 leaves a .REC file, a positive sign that the request was carried out.
    const QString path = putRequest(serverMode, nameIn(serverMode, "TICK"), "3 1 1 5 1");
    if (serverMode)
        interpreter->addReqFile(path);
    // slotTimer is not called here, unlike in handOver, so only the interpreter's own timer can
    // bring the answer.
    interpreter->start();
    QTRY_COMPARE_WITH_TIMEOUT(answerOf(path), QStringLiteral("REC"), kAnswerTimeoutMs);
}

void TestSiemensInteractive::answersBySuffix_data()
{
    QTest::addColumn<bool>("serverMode");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("logLine");  // %1 the request file's name
    QTest::addColumn<int>("varIndex");     // TVX_VAR element written, -1 none
    QTest::addColumn<double>("varValue");

    // One row without its mode. logLine holds %1 for the file name, as the name differs between
    // the modes.
    struct Case {
        const char* name;
        QByteArray content;
        const char* answer;
        const char* logLine;
        int varIndex;
        double varValue;
    };
    // NeedSave decides the answer only on success: "3 1 1 5 abc" asks to be kept and still becomes
    // .REP. The value 1234567.8 reaches the NC in full, while the log shows it with six digits as
    // 1.23457e+06. "4 1 0 5 " ends in a blank, which gives an empty second parameter, so the error
    // names ResFileName and not the count.
    const QVector<Case> cases{
        {"success, NeedSave 0", "3 1 0 5 1.5\n", "deleted",
         "INF Write variable succeeded. ReqFile=%1, Index=5, Value=1.5", 5, 1.5},
        {"success, NeedSave 1", "3 1 1 6 -2.5\r\nignored", "REC",
         "INF Write variable succeeded. ReqFile=%1, Index=6, Value=-2.5", 6, -2.5},
        {"success, NeedSave 2", "3 1 2 7 1234567.8", "deleted",
         "INF Write variable succeeded. ReqFile=%1, Index=7, Value=1.23457e+06", 7, 1234567.8},
        {"failure with NeedSave 1", "3 1 1 5 abc", "REP",
         "ERR Write variable failed. ReqFile=%1, ErrInfo=Invalid parameter Value", -1, 0},
        {"value not a number", "3 1 0 5 nan", "REP",
         "ERR Write variable failed. ReqFile=%1, ErrInfo=Invalid parameter Value", -1, 0},
        {"value infinite", "3 1 0 5 -inf", "REP",
         "ERR Write variable failed. ReqFile=%1, ErrInfo=Invalid parameter Value", -1, 0},
        {"code out of range", "5 1 0 x", "REP",
         "ERR Parse req file failed. ReqFile=%1, ErrInfo=Invalid parameter ReqCode", -1, 0},
        {"three tokens", "1 1 0", "REP",
         "ERR Parse req file failed. ReqFile=%1, ErrInfo=Invalid number of parameters", -1, 0},
        {"empty MachineId", "2  7 1 12 a b 0.5 #", "REP",
         "ERR Parse req file failed. ReqFile=%1, ErrInfo=Invalid parameter MachineId", -1, 0},
        {"NeedSave not a number", "3 1 x 5 1", "REP",
         "ERR Parse req file failed. ReqFile=%1, ErrInfo=Invalid parameter NeedSave", -1, 0},
        {"empty file", "", "REP",
         "ERR Parse req file failed. ReqFile=%1, ErrInfo=Invalid first line of the req file", -1, 0},
        {"empty first line", "\n3 1 0 5 1.5", "REP",
         "ERR Parse req file failed. ReqFile=%1, ErrInfo=Invalid first line of the req file", -1, 0},
        {"binary", binaryContent(), "REP",
         "ERR Parse req file failed. ReqFile=%1, ErrInfo=Invalid parameter ReqCode", -1, 0},
        {"huge line", QByteArray(8 * 1024 * 1024, '3'), "REP",
         "ERR Parse req file failed. ReqFile=%1, ErrInfo=Invalid first line of the req file", -1, 0},
        {"write index 1000", "3 1 0 1000 1", "REP",
         "ERR Write variable failed. ReqFile=%1, ErrInfo=Invalid parameter Index", -1, 0},
        {"read index -1", "4 1 0 -1 R.TXT", "REP",
         "ERR Read variable failed. ReqFile=%1, ErrInfo=Invalid parameter Index", -1, 0},
        {"write with one parameter", "3 1 0 5", "REP",
         "ERR Write variable failed. ReqFile=%1, ErrInfo=Invalid number of parameters", -1, 0},
        {"read with empty ResFileName", "4 1 0 5 ", "REP",
         "ERR Read variable failed. ReqFile=%1, ErrInfo=Invalid parameter ResFileName", -1, 0},
    };
    // All 18 cases run in both modes with the same expected answer and log text, which gives 36
    // rows.
    for (bool serverMode : {true, false}) {
        for (const Case& c : cases) {
            QTest::addRow("%s, %s", serverMode ? "server" : "folder", c.name)
                << serverMode << c.content << QString::fromLatin1(c.answer)
                << QString::fromLatin1(c.logLine) << c.varIndex << c.varValue;
        }
    }
}

void TestSiemensInteractive::answersBySuffix()
{
    QFETCH(bool, serverMode);
    QFETCH(QByteArray, content);
    QFETCH(QString, logLine);
    QFETCH(int, varIndex);
    QFETCH(double, varValue);

    if (varIndex >= 0)
        QVERIFY(CNcTestEnvironment::setNcValue(kTvxVar.arg(varIndex + 1), -99.0));
    auto interpreter = makeInterpreter(serverMode);
    QVERIFY(interpreter);
    const QString name = nameIn(serverMode, "REQ1");
    const QString path = putRequest(serverMode, name, content);
    QVERIFY(!path.isEmpty());
    handOver(*interpreter, {path});
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered({path}), kAnswerTimeoutMs);

    QTEST(answerOf(path), "answer");
    const QStringList texts = m_log->takeTexts();
    // The log gives the bare file name without its folder, in both modes.
    QVERIFY(texts.contains(QStringLiteral("INF Processing req file. ReqFile=%1").arg(name)));
    QVERIFY2(texts.contains(logLine.arg(name)), qPrintable(texts.join(QLatin1Char('\n'))));
    if (varIndex >= 0)
        QCOMPARE(CNcTestEnvironment::ncValue(kTvxVar.arg(varIndex + 1)).toDouble(), varValue);
    // Folder mode reads a working copy in the application folder and removes it afterwards.
    QVERIFY(!QFileInfo::exists(m_appDir.filePath(name)));
}

void TestSiemensInteractive::serverModeSkipsEmptyAndMissingPaths()
{
    auto interpreter = makeInterpreter(true);
    QVERIFY(interpreter);
    const QString missing = serverInbox() + QStringLiteral("/GONE.tmp");
    const QString valid = putRequest(true, QStringLiteral("VALID.tmp"), "3 1 1 5 4.25");
    // A null and an empty string must both be dropped without a trace. The missing path is queued
    // and fails only when its turn comes.
    interpreter->addReqFile(QString());
    interpreter->addReqFile(QStringLiteral(""));
    interpreter->addReqFile(missing);
    handOver(*interpreter, {valid});
    // Only the valid file is waited for: the missing one never existed and would read as answered
    // from the start. It was queued earlier, so it is finished by then too.
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered({valid}), kAnswerTimeoutMs);

    QCOMPARE(answerOf(valid), QStringLiteral("REC"));
    const QStringList texts = m_log->takeTexts();
    const QStringList processed = texts.filter(QStringLiteral("Processing req file."));
    // Exactly two entries in the order they were added: the empty paths leave no line, and the
    // missing file does not stop the one behind it.
    QCOMPARE(processed, QStringList({QStringLiteral("INF Processing req file. ReqFile=GONE.tmp"),
                                     QStringLiteral("INF Processing req file. ReqFile=VALID.tmp")}));
    const QStringList failed = texts.filter(QStringLiteral("Parse req file failed."));
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.first().startsWith(QStringLiteral(
                 "ERR Parse req file failed. ReqFile=GONE.tmp, ErrInfo=Cannot open req file : ")),
             qPrintable(failed.first()));
}

void TestSiemensInteractive::folderModeTakesOnlyReqFiles()
{
    auto interpreter = makeInterpreter(false);
    QVERIFY(interpreter);
    const QByteArray request("3 1 1 5 1");
    QStringList taken;
    // The suffix is matched without regard to case.
    for (const char* name : {"LOWER.req", "UPPER.REQ", "MIXED.Req"})
        taken.append(putRequest(false, QLatin1String(name), request));
    QStringList left;
    // Names that merely contain the letters: the suffix must stand at the very end and follow a
    // dot. The folder made below shows that the entry must also be a file.
    for (const char* name : {"DOUBLE.req.txt", "OTHER.txt", "NOSUFFIX", "REQ", "SUFFIXreq"})
        left.append(putRequest(false, QLatin1String(name), request));
    QVERIFY(QDir().mkpath(reqFolderLocal() + QStringLiteral("/FOLDER.req")));
    handOver(*interpreter, taken);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(taken), kAnswerTimeoutMs);

    for (const QString& path : qAsConst(taken))
        QCOMPARE(answerOf(path), QStringLiteral("REC"));
    // The pass that took them saw the others too.
    QCOMPARE(m_log->takeTexts().filter(QStringLiteral("Processing req file.")).size(), 3);
    for (const QString& path : qAsConst(left))
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QVERIFY(QFileInfo(reqFolderLocal() + QStringLiteral("/FOLDER.req")).isDir());
}

void TestSiemensInteractive::folderModeTakesOldestFirst_data()
{
    // Seconds after a base time per file; the files are named in this order.
    QTest::addColumn<QList<int>>("ages");
    // Files N00 to N03 get the times 20, 0, 10 and 10, so the expected order is N01, N02, N03,
    // N00.
    QTest::newRow("four files") << QList<int>{20, 0, 10, 10};
    // Enough files of equal times that a sort which does not keep the order of equals
    // would mix them up.
    QList<int> many;
    for (int i = 0; i < 40; ++i)
        many.append((i * 7) % 3 * 10);
    QTest::newRow("forty files of three times") << many;
}

void TestSiemensInteractive::folderModeTakesOldestFirst()
{
    QFETCH(QList<int>, ages);
    auto interpreter = makeInterpreter(false);
    QVERIFY(interpreter);
    // Ten minutes back, so that the largest offset of 20 seconds still lies in the past.
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-600);
    QStringList paths;
    QMultiMap<int, QString> expectedByAge;
    for (int i = 0; i < ages.size(); ++i) {
        // Padded to two digits so that the order by name is the order of creation; without it N10
        // would come before N2.
        const QString name = QStringLiteral("N%1.req").arg(i, 2, 10, QLatin1Char('0'));
        const QString path = putRequest(false, name, "3 1 0 5 1");
        QFile handle(path);
        // The file must be open for its time to be set. It is opened without truncation, which
        // keeps the request in it.
        QVERIFY(handle.open(QIODevice::ReadWrite));
        QVERIFY(handle.setFileTime(base.addSecs(ages.at(i)), QFileDevice::FileModificationTime));
        paths.append(path);
        expectedByAge.insert(ages.at(i), QStringLiteral("INF Processing req file. ReqFile=%1").arg(name));
    }
    handOver(*interpreter, paths);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(paths), kAnswerTimeoutMs);

    // Oldest first; files of the same time keep the listing's order (by name).
    QStringList expected;
    // The keys come in ascending order, which is oldest first. Each group is then turned round,
    // for the reason given below.
    for (const int age : expectedByAge.uniqueKeys()) {
        QStringList sameAge = expectedByAge.values(age);
        std::reverse(sameAge.begin(), sameAge.end());  // QMultiMap gives the latest insertion first
        expected += sameAge;
    }
    QCOMPARE(m_log->takeTexts().filter(QStringLiteral("Processing req file.")), expected);
}

void TestSiemensInteractive::readVariableReturnsResultFile_data()
{
    QTest::addColumn<bool>("serverMode");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    // The result file holds the value as text with at most six significant digits, so 1234567
    // becomes "1.23457e+06".
    for (bool serverMode : {true, false}) {
        const char* mode = serverMode ? "server" : "folder";
        QTest::addRow("%s, more than six digits", mode) << serverMode << 1234567.0
                                                        << QStringLiteral("1.23457e+06");
        QTest::addRow("%s, fraction", mode) << serverMode << -2.25 << QStringLiteral("-2.25");
        QTest::addRow("%s, zero", mode) << serverMode << 0.0 << QStringLiteral("0");
    }
}

void TestSiemensInteractive::readVariableReturnsResultFile()
{
    QFETCH(bool, serverMode);
    QFETCH(double, value);
    QFETCH(QString, text);

    QVERIFY(CNcTestEnvironment::setNcValue(kTvxVar.arg(8), value));  // TVX_VAR[7]
    // A start value other than 0 is needed here, as a wrong countdown from 0 would not show.
    QVERIFY(CNcTestEnvironment::setNcValue(kSyncVar, 3));
    auto interpreter = makeInterpreter(serverMode);
    QVERIFY(interpreter);
    const QString name = nameIn(serverMode, "READ7");
    const QString path = putRequest(serverMode, name, "4 1 0 7 RES7.TXT");
    handOver(*interpreter, {path});
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered({path}), kAnswerTimeoutMs);

    QCOMPARE(answerOf(path), QStringLiteral("deleted"));
    // The server library sends results from its answer folder. In folder mode the result goes back
    // beside the request.
    const QString resultFolder = serverMode ? GetServerAnswerDir() : reqFolderLocal();
    QVERIFY(!resultFolder.isEmpty());
    // Compares the whole content, so not even a line end may follow the value.
    QCOMPARE(readFile(resultFolder + QStringLiteral("/RES7.TXT")), text.toUtf8());
    QVERIFY(m_log->takeTexts().contains(
        QStringLiteral("INF Read variable succeeded. ReqFile=%1, Index=7, Value=%2, ResFile=RES7.TXT")
            .arg(name, text)));
    // A read changes nothing on the NC, so it must not count the variable down.
    QCOMPARE(CNcTestEnvironment::ncValue(kSyncVar).toInt(), 3);
    // Nothing of the request stays behind in the application folder.
    const QStringList leftovers =
        QDir(m_appDir.path()).entryList({QStringLiteral("*.res"), QStringLiteral("*.TXT"),
                                         QStringLiteral("*.req")}, QDir::Files);
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char(' '))));
}

void TestSiemensInteractive::resultFileNameMustNotLeaveItsFolder_data()
{
    QTest::addColumn<bool>("serverMode");
    QTest::addColumn<QString>("resFileName");

    for (bool serverMode : {true, false}) {
        const char* mode = serverMode ? "server" : "folder";
        QTest::addRow("%s, parent folder", mode) << serverMode << QStringLiteral("../ESCAPED.TXT");
        // The name is refused for the backslash even where the file system takes that for an
        // ordinary character.
        QTest::addRow("%s, backslash", mode) << serverMode << QStringLiteral("..\\ESCAPED.TXT");
        QTest::addRow("%s, sub folder", mode) << serverMode << QStringLiteral("sub/ESCAPED.TXT");
        // Has no separator at all, so looking for slashes alone would let it through.
        QTest::addRow("%s, dot dot", mode) << serverMode << QStringLiteral("..");
    }
}

void TestSiemensInteractive::resultFileNameMustNotLeaveItsFolder()
{
    QFETCH(bool, serverMode);
    QFETCH(QString, resFileName);

    auto interpreter = makeInterpreter(serverMode);
    QVERIFY(interpreter);
    const QString name = nameIn(serverMode, "ESCAPE");
    // The request is valid apart from the name and has NeedSave 1, so success would show as .REC.
    const QString path =
        putRequest(serverMode, name, QStringLiteral("4 1 1 7 %1").arg(resFileName).toUtf8());
    handOver(*interpreter, {path});
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered({path}), kAnswerTimeoutMs);

    QCOMPARE(answerOf(path), QStringLiteral("REP"));
    QVERIFY(m_log->takeTexts().contains(
        QStringLiteral("ERR Read variable failed. ReqFile=%1, ErrInfo=Invalid parameter ResFileName")
            .arg(name)));
    const QString resultFolder = serverMode ? GetServerAnswerDir() : reqFolderLocal();
    // Where "../ESCAPED.TXT" would land when joined to the result folder. The check after it
    // covers the application folder, in which folder mode keeps its working copies.
    QVERIFY(!QFileInfo::exists(resultFolder + QStringLiteral("/../ESCAPED.TXT")));
    QVERIFY(!QFileInfo::exists(m_appDir.filePath(QStringLiteral("ESCAPED.TXT"))));
}

void TestSiemensInteractive::folderModeResultLeavesApplicationFilesAlone()
{
    // The request below names its result like this file in the application folder. A result first
    // written there under its own name would overwrite it.
    const QString ownFile = m_appDir.filePath(QStringLiteral("TVXNC.INI"));
    QVERIFY(writeFile(ownFile, "[TVXNC]\ntarget=//127.0.0.1/tarvex\n"));
    QVERIFY(CNcTestEnvironment::setNcValue(kTvxVar.arg(8), 42.5));
    auto interpreter = makeInterpreter(false);
    QVERIFY(interpreter);
    const QString path = putRequest(false, QStringLiteral("OWN.req"), "4 1 0 7 TVXNC.INI");
    handOver(*interpreter, {path});
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered({path}), kAnswerTimeoutMs);

    QCOMPARE(answerOf(path), QStringLiteral("deleted"));
    // The result must arrive under the requested name in the request folder, while the file of the
    // same name in the application folder keeps its text.
    QCOMPARE(readFile(reqFolderLocal() + QStringLiteral("/TVXNC.INI")), QByteArray("42.5"));
    QCOMPARE(readFile(ownFile), QByteArray("[TVXNC]\ntarget=//127.0.0.1/tarvex\n"));
}

void TestSiemensInteractive::syncVarCountsDown_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("expected");

    const QByteArray write("3 1 0 5 1");
    // Each successful request that writes takes 1 off, so 3 becomes 2.
    QTest::newRow("write from 3") << 3 << write << 1 << 2;
    QTest::newRow("write from 1") << 1 << write << 1 << 0;
    QTest::newRow("write from 0 stays 0") << 0 << write << 1 << 0;
    // The countdown applies to values above 0 only, so -2 is neither lowered nor brought to 0.
    QTest::newRow("negative value written back unchanged") << -2 << write << 1 << -2;
    // The values run 2, 1, 0, 0, 0: the last two requests succeed but must not take it below 0.
    QTest::newRow("four writes from 2 stop at 0") << 2 << write << 4 << 0;
    QTest::newRow("tool offset") << 3 << QByteArray("2 1 0 12 a b 0.02 #") << 1 << 2;
    // A request that names no value still succeeds and therefore counts.
    QTest::newRow("tool offset without values") << 3 << QByteArray("2 1 0 12 a b # #") << 1 << 2;
    QTest::newRow("work offset") << 3 << QByteArray("1 1 0 G54 a b # # # # # 0.5 0") << 1 << 2;
    QTest::newRow("read variable") << 3 << QByteArray("4 1 0 5 SYNC.TXT") << 1 << 3;
    // Failed requests leave the variable alone, whether the index, the tool or the first line is
    // at fault.
    QTest::newRow("failed write") << 3 << QByteArray("3 1 0 1000 1") << 1 << 3;
    QTest::newRow("failed tool offset") << 3 << QByteArray("2 1 0 999 a b 0.02 #") << 1 << 3;
    QTest::newRow("invalid first line") << 3 << QByteArray("5 1 0 x") << 1 << 3;
}

void TestSiemensInteractive::syncVarCountsDown()
{
    QFETCH(int, start);
    QFETCH(QByteArray, content);
    QFETCH(int, files);

    QVERIFY(CNcTestEnvironment::setNcValue(kSyncVar, start));
    auto interpreter = makeInterpreter(true);
    QVERIFY(interpreter);
    QStringList paths;
    for (int i = 0; i < files; ++i)
        paths.append(putRequest(true, QStringLiteral("SYNC%1.tmp").arg(i), content));
    handOver(*interpreter, paths);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(paths), kAnswerTimeoutMs);
    QTEST(CNcTestEnvironment::ncValue(kSyncVar).toInt(), "expected");
}

void TestSiemensInteractive::toolOffsetChangesExactlyTheNamedRows_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<NcDeltas>("changes");  // T number, edge parameter, change
    QTest::addColumn<QString>("logLine");   // %1 the request file's name

    const auto add = [](const char* name, const char* content, const char* answer,
                        const NcDeltas& changes, const char* logLine) {
        QTest::newRow(name) << QByteArray(content) << QString::fromLatin1(answer) << changes
                            << QString::fromLatin1(logLine);
    };
    // Parameter 15 takes half the diameter, so 0.02 gives 0.01, while the log keeps the number
    // from the request. A # leaves its value unchanged and out of the log.
    add("T12 diameter 0.02, length unchanged", "2 1 0 12 a b 0.02 #", "deleted", {{12, 15, 0.01}},
        "INF Update tool offset succeeded. ReqFile=%1, ToolNumber=12, Diameter=0.02");
    // Parameter 12 takes the length as it stands, without halving.
    add("T12 length only, kept", "2 7 1 12 a b # -0.3", "REC", {{12, 12, -0.3}},
        "INF Update tool offset succeeded. ReqFile=%1, ToolNumber=12, Length=-0.3");
    add("T3 both", "2 1 0 3 a b 0.1 0.2", "deleted", {{3, 12, 0.2}, {3, 15, 0.05}},
        "INF Update tool offset succeeded. ReqFile=%1, ToolNumber=3, Diameter=0.1, Length=0.2");
    // The sixth parameter 1 makes the first one a tool name. It resolves to tool 12, so the same
    // rows change as by number.
    add("by name", "2 1 0 BALL_MILL_D12 a b 0.02 0.1 1", "deleted",
        {{12, 12, 0.1}, {12, 15, 0.01}},
        "INF Update tool offset succeeded. ReqFile=%1, ToolName=BALL_MILL_D12, Diameter=0.02, "
        "Length=0.1");
    add("ByName other than 1 takes the number", "2 1 0 12 a b 0.02 # 0", "deleted",
        {{12, 15, 0.01}},
        "INF Update tool offset succeeded. ReqFile=%1, ToolNumber=12, Diameter=0.02");
    add("no values", "2 1 0 12 a b # #", "deleted", {},
        "INF Update tool offset succeeded. ReqFile=%1, ToolNumber=12");
    add("tool name not in the catalogue", "2 1 0 NO_SUCH_TOOL a b 0.02 # 1", "REP", {},
        "ERR Update tool offset failed. ReqFile=%1, ToolName=NO_SUCH_TOOL, Diameter=0.02, "
        "ErrInfo=Cannot get tool number by tool name, ErrCode=-104");
    // A name from the request enters the line cut, so the reason stays readable.
    const QByteArray longName(2000, 'T');
    // Built by hand because the helper takes plain C strings. The log keeps the first 1024
    // characters and states the full length of 2000.
    QTest::newRow("tool name of 2000 characters")
        << QByteArray("2 1 0 " + longName + " a b 0.02 # 1") << QStringLiteral("REP") << NcDeltas{}
        << QStringLiteral("ERR Update tool offset failed. ReqFile=%1, ToolName=%2...[cut, 2000 characters in all], "
                          "Diameter=0.02, ErrInfo=Cannot get tool number by tool name, ErrCode=-104")
               .arg(QStringLiteral("%1"), QString(1024, QLatin1Char('T')));
    add("tool number unknown", "2 1 0 999 a b 0.02 #", "REP", {},
        "ERR Update tool offset failed. ReqFile=%1, ToolNumber=999, Diameter=0.02, "
        "ErrInfo=Cannot get Tool[999].Radius");
    // Without a diameter the length is the first value touched, so the error names Length instead
    // of Radius.
    add("tool number unknown, length first", "2 1 0 999 a b # 1", "REP", {},
        "ERR Update tool offset failed. ReqFile=%1, ToolNumber=999, Length=1, "
        "ErrInfo=Cannot get Tool[999].Length");
    add("Diameter not a number", "2 1 0 12 a b 0.0.2 #", "REP", {},
        "ERR Update tool offset failed. ReqFile=%1, ErrInfo=Invalid parameter Diameter");
    // Both values are unusable, and the error names the first one checked. nan and inf parse as
    // numbers, so they need a check of their own.
    add("Diameter and Length not finite", "2 1 0 1 0 0 nan inf", "REP", {},
        "ERR Update tool offset failed. ReqFile=%1, ErrInfo=Invalid parameter Diameter");
    add("Length infinite", "2 1 0 12 a b # inf", "REP", {},
        "ERR Update tool offset failed. ReqFile=%1, ErrInfo=Invalid parameter Length");
    add("Length not a number", "2 1 0 12 a b # x", "REP", {},
        "ERR Update tool offset failed. ReqFile=%1, ErrInfo=Invalid parameter Length");
    // Only a single # means no value. "##" is read as a number and refused.
    add("hash is case-sensitive and exact", "2 1 0 12 a b ## #", "REP", {},
        "ERR Update tool offset failed. ReqFile=%1, ErrInfo=Invalid parameter Diameter");
    add("tool number not a number", "2 1 0 T12 a b 0.02 #", "REP", {},
        "ERR Update tool offset failed. ReqFile=%1, ErrInfo=Invalid parameter ToolNumber");
    // The two blanks after NeedSave make the first parameter empty, while the count of parameters
    // is still sufficient.
    add("empty tool name", "2 1 0  a b 0.02 # 1", "REP", {},
        "ERR Update tool offset failed. ReqFile=%1, ErrInfo=Invalid parameter ToolName");
    add("four parameters", "2 1 0 12 a b 0.02", "REP", {},
        "ERR Update tool offset failed. ReqFile=%1, ErrInfo=Invalid number of parameters");
}

void TestSiemensInteractive::toolOffsetChangesExactlyTheNamedRows()
{
    QFETCH(QByteArray, content);
    QFETCH(NcDeltas, changes);
    QFETCH(QString, logLine);

    const QStringList addresses = edgeAddresses();
    // Taken anew for each row, because the changes of earlier rows stay in the NC.
    const QMap<QString, double> before = snapshot(addresses);
    auto interpreter = makeInterpreter(true);
    QVERIFY(interpreter);
    const QString path = putRequest(true, QStringLiteral("TOOL.tmp"), content);
    handOver(*interpreter, {path});
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered({path}), kAnswerTimeoutMs);

    QTEST(answerOf(path), "answer");
    const QStringList texts = m_log->takeTexts();
    QVERIFY2(texts.contains(logLine.arg(QStringLiteral("TOOL.tmp"))),
             qPrintable(texts.join(QLatin1Char('\n'))));
    // Starts from the old values and applies only the listed changes, so a row with no changes
    // demands that nothing moved at all.
    QMap<QString, double> expected = before;
    for (const NcDelta& change : qAsConst(changes))
        expected[edgeAddress(change.first, change.second)] += change.delta;
    // Looks at all 150 values, so a write to any other tool or parameter in the list fails the row
    // too.
    const QString mismatch = firstMismatch(addresses, snapshot(addresses), expected);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestSiemensInteractive::workOffsetChangesExactlyTheNamedRows_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("axesMap");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<NcDeltas>("changes");  // component, row, change
    QTest::addColumn<QString>("logLine");   // %1 the request file's name

    const auto add = [](const char* name, const char* type, const char* axesMap,
                        const char* content, const char* answer, const NcDeltas& changes,
                        const char* logLine) {
        QTest::newRow(name) << QString::fromLatin1(type) << QString::fromLatin1(axesMap)
                            << QByteArray(content) << QString::fromLatin1(answer) << changes
                            << QString::fromLatin1(logLine);
    };
    // Each place of the map gives the machine axis for one value, starting with X, Y, Z and RX; 0
    // means unmapped. The request lists its values the other way round: RZ RY RX Z Y X, then
    // IsRot.
    const char* map = "1-2-3-0-0-0";
    // The row is axis + frame * 3. G54 is frame 1, so X on axis 1 gives 1 + 3 = 4, and FINE
    // selects component 1.
    add("G54 X, fine shift", "FINE", map, "1 1 0 G54 a b # # # # # 0.5 0", "deleted", {{1, 4, 0.5}},
        "INF Update work offset succeeded. ReqFile=%1, GCode=G54, IsRot=0, X=0.5");
    add("G54 X, coarse shift", "COARSE", map, "1 1 0 G54 a b # # # # # 0.5 0", "deleted",
        {{0, 4, 0.5}}, "INF Update work offset succeeded. ReqFile=%1, GCode=G54, IsRot=0, X=0.5");
    add("fine in lower case", "fine", map, "1 1 0 G54 a b # # # # # 0.5 0", "deleted",
        {{1, 4, 0.5}}, "INF Update work offset succeeded. ReqFile=%1, GCode=G54, IsRot=0, X=0.5");
    // With IsRot 1 the R values go to the rotation component. RZ belongs to the axis mapped for Z,
    // so the row is 3 + 3 = 6.
    add("G54 RZ 90, rotation", "FINE", map, "1 1 0 G54 a b 90 # # # # # 1", "deleted",
        {{2, 6, 90}}, "INF Update work offset succeeded. ReqFile=%1, GCode=G54, IsRot=1, RZ=90");
    add("G54 RX, rotation about X", "FINE", map, "1 1 1 G54 a b # # 5 # # # 1", "REC",
        {{2, 4, 5}}, "INF Update work offset succeeded. ReqFile=%1, GCode=G54, IsRot=1, RX=5");
    add("all six values", "FINE", map, "1 1 0 G54 a b 3 2 1 0.3 0.2 0.1 1", "deleted",
        {{2, 6, 3}, {2, 5, 2}, {2, 4, 1}, {1, 6, 0.3}, {1, 5, 0.2}, {1, 4, 0.1}},
        "INF Update work offset succeeded. ReqFile=%1, GCode=G54, IsRot=1, RZ=3, RY=2, RX=1, "
        "Z=0.3, Y=0.2, X=0.1");
    // G500 is frame 0, so Y lies in row 2.
    add("G500 Y", "FINE", map, "1 1 0 G500 a b # # # # -1.5 # 0", "deleted", {{1, 2, -1.5}},
        "INF Update work offset succeeded. ReqFile=%1, GCode=G500, IsRot=0, Y=-1.5");
    // G57 is frame 4, and Z gives row 3 + 4 * 3 = 15.
    add("G57 Z", "FINE", map, "1 1 0 G57 a b # # # 2 # # 0", "deleted", {{1, 15, 2}},
        "INF Update work offset succeeded. ReqFile=%1, GCode=G57, IsRot=0, Z=2");
    add("G599 X", "FINE", map, "1 1 0 G599 a b # # # # # 1 0", "deleted", {{1, 298, 1}},
        "INF Update work offset succeeded. ReqFile=%1, GCode=G599, IsRot=0, X=1");
    add("g54 in lower case", "FINE", map, "1 1 0 g54 a b # # # # # 0.5 0", "deleted",
        {{1, 4, 0.5}}, "INF Update work offset succeeded. ReqFile=%1, GCode=g54, IsRot=0, X=0.5");
    // The map may come without dashes. Here X is mapped to axis 3, so its shift lands in row 3 + 3
    // = 6.
    add("digits map", "FINE", "321000", "1 1 0 G54 a b # # # # # 0.5 0", "deleted",
        {{1, 6, 0.5}}, "INF Update work offset succeeded. ReqFile=%1, GCode=G54, IsRot=0, X=0.5");
    // Without rotation RX is a shift of its own axis. That axis is 0 in this map, so the value is
    // skipped and the request still succeeds.
    add("unmapped RX without rotation is ignored", "FINE", map, "1 1 0 G54 a b # # 1 # # # 0",
        "deleted", {}, "INF Update work offset succeeded. ReqFile=%1, GCode=G54, IsRot=0, RX=1");
    // The fourth place maps RX to axis 2, so with IsRot 0 the value is a fine shift in row 2 + 3 =
    // 5.
    add("RX without rotation shifts the fourth mapped axis", "FINE", "1-2-3-2-0-0",
        "1 1 0 G54 a b # # 1 # # # 0", "deleted", {{1, 5, 1}},
        "INF Update work offset succeeded. ReqFile=%1, GCode=G54, IsRot=0, RX=1");
    add("unmapped X is ignored", "FINE", "0-2-3-0-0-0", "1 1 0 G54 a b # # # # 0.25 0.5 0",
        "deleted", {{1, 5, 0.25}},
        "INF Update work offset succeeded. ReqFile=%1, GCode=G54, IsRot=0, Y=0.25, X=0.5");
    add("last machine axis", "FINE", "1-2-3-3-0-0", "1 1 0 G54 a b # # 1 # # # 0", "deleted",
        {{1, 6, 1}}, "INF Update work offset succeeded. ReqFile=%1, GCode=G54, IsRot=0, RX=1");
    // Axis 4 is beyond the three of the machine. The valid X of the same request must not be
    // written either, so the map has to be checked before the first write.
    add("axis beyond the machine's", "FINE", "1-2-3-4-0-0", "1 1 0 G54 a b # # 1 # # 0.5 0", "REP",
        {}, "ERR Update work offset failed. ReqFile=%1, GCode=G54, IsRot=0, RX=1, X=0.5, "
            "ErrInfo=Invalid parameter Work Offset Axes Map");
    // A rotation about X uses the axis mapped for X, so the 7 in the first place is refused
    // although no shift is asked for.
    add("rotation about an axis beyond the machine's", "FINE", "7-2-3-0-0-0",
        "1 1 0 G54 a b # # 5 # # # 1", "REP", {},
        "ERR Update work offset failed. ReqFile=%1, GCode=G54, IsRot=1, RX=5, "
        "ErrInfo=Invalid parameter Work Offset Axes Map");
    // IsRot is not checked as a number: anything but 1 means no rotation, and the log repeats the
    // text as given.
    add("IsRot other than 1", "FINE", map, "1 1 0 G54 a b # # # # # 0.5 yes", "deleted",
        {{1, 4, 0.5}}, "INF Update work offset succeeded. ReqFile=%1, GCode=G54, IsRot=yes, X=0.5");
    add("G code without a frame", "FINE", map, "1 1 0 G99 a b # # # # # 0.5 0", "REP", {},
        "ERR Update work offset failed. ReqFile=%1, ErrInfo=Invalid parameter GCode");
    add("G code without G", "FINE", map, "1 1 0 54 a b # # # # # 0.5 0", "REP", {},
        "ERR Update work offset failed. ReqFile=%1, ErrInfo=Invalid parameter GCode");
    add("empty G code", "FINE", map, "1 1 0  a b # # # # # 0.5 0", "REP", {},
        "ERR Update work offset failed. ReqFile=%1, ErrInfo=Invalid parameter GCode");
    add("X not a number", "FINE", map, "1 1 0 G54 a b # # # # # 0,5 0", "REP", {},
        "ERR Update work offset failed. ReqFile=%1, ErrInfo=Invalid parameter X");
    add("X infinite", "FINE", map, "1 1 0 G54 a b # # # # # inf 0", "REP", {},
        "ERR Update work offset failed. ReqFile=%1, ErrInfo=Invalid parameter X");
    add("RZ NaN", "FINE", map, "1 1 0 G54 a b nan # # # # 0.5 0", "REP", {},
        "ERR Update work offset failed. ReqFile=%1, ErrInfo=Invalid parameter RZ");
    add("RZ not a number", "FINE", map, "1 1 0 G54 a b z # # # # 0.5 0", "REP", {},
        "ERR Update work offset failed. ReqFile=%1, ErrInfo=Invalid parameter RZ");
    // The IsRot token is missing, so nine parameters arrive where ten are needed.
    add("nine parameters", "FINE", map, "1 1 0 G54 a b # # # # # 0.5", "REP", {},
        "ERR Update work offset failed. ReqFile=%1, ErrInfo=Invalid number of parameters");
}

void TestSiemensInteractive::workOffsetChangesExactlyTheNamedRows()
{
    QFETCH(QString, type);
    QFETCH(QString, axesMap);
    QFETCH(QByteArray, content);
    QFETCH(NcDeltas, changes);
    QFETCH(QString, logLine);

    // Set before the interpreter is made, so that the row's map is in force for all of its work.
    QVERIFY(setWorkOffsetConfig(type, axesMap));
    const QStringList addresses = frameAddresses();
    const QMap<QString, double> before = snapshot(addresses);
    auto interpreter = makeInterpreter(true);
    QVERIFY(interpreter);
    const QString path = putRequest(true, QStringLiteral("WOFS.tmp"), content);
    handOver(*interpreter, {path});
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered({path}), kAnswerTimeoutMs);
    // Put back before the checks, because a failing check leaves the function at once and the
    // row's map would stay in force.
    QVERIFY(setWorkOffsetConfig(QStringLiteral("FINE"), QStringLiteral("1-2-3-0-0-0")));

    QTEST(answerOf(path), "answer");
    const QStringList texts = m_log->takeTexts();
    QVERIFY2(texts.contains(logLine.arg(QStringLiteral("WOFS.tmp"))),
             qPrintable(texts.join(QLatin1Char('\n'))));
    QMap<QString, double> expected = before;
    for (const NcDelta& change : qAsConst(changes))
        expected[frameAddress(change.first, change.second)] += change.delta;
    const QString mismatch = firstMismatch(addresses, snapshot(addresses), expected);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestSiemensInteractive::destructionWithListingPending()
{
    const QString path = putRequest(false, QStringLiteral("PENDING.req"), "3 1 0 5 1");
    auto interpreter = makeInterpreter(false);
    QVERIFY(interpreter);
    interpreter->slotTimer();  // the listing completes only once the event loop runs
    // Destroyed while the listing is still under way. The events processed next may deliver its
    // completion, which must not reach the deleted interpreter.
    interpreter.reset();
    QCoreApplication::processEvents();
    // The request must still be there and no processing may be logged: a listing that ends after
    // the destruction has no effect.
    QCOMPARE(answerOf(path), QStringLiteral("pending"));
    QVERIFY(m_log->takeTexts().filter(QStringLiteral("Processing req file.")).isEmpty());
}

QTEST_GUILESS_MAIN(TestSiemensInteractive)
#include "tst_siemensinteractive.moc"
