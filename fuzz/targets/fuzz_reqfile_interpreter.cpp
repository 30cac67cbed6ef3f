// Whole request files through the request-file interpreter, as the server library hands them
// over, on the virtual NC with the TVX_ definitions active. Properties: every request is
// answered (renamed ".REC" or ".REP", or deleted) in the pass that takes it; the
// synchronisation variable never goes below 0; a result file lands in the server's answer
// folder and nothing is written anywhere else in the application folder or beside it.

#include "FuzzSandbox.h"
#include "FuzzSupport.h"

#include "LogCapture.h"
#include "NcTestEnvironment.h"

#include "NetServerBinding.h"
#include "api/SiemensAPIOperate.h"
#include "api/SiemensInteractive.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

#include <memory>

namespace {

const QString kAppl = QStringLiteral("appl");
const QString kSyncVar = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VINT[2]");

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The NC, the running server library and the interpreter, made once for the whole run.
struct SFixture {
    CFuzzSandbox sandbox{{kAppl}};
    CNcTestEnvironment nc;
    std::unique_ptr<CLogCapture> log;
    std::unique_ptr<CSiemensAPIOperate> api;
    std::unique_ptr<CSiemensInteractive> interpreter;
    QString appDir;
    QString inbox;
    QStringList applEntries;
    QStringList orloEntries;

    SFixture()
    {
        FUZZ_REQUIRE(nc.start(), QStringLiteral("virtual NC: ") + nc.errorText());
        log = std::make_unique<CLogCapture>();
        api = std::make_unique<CSiemensAPIOperate>();
        appDir = sandbox.path(kAppl);
        inbox = appDir + QStringLiteral("/inbox");
        QDir().mkpath(inbox);
        // The answer folder is scanned once at the start only, so that result files stay where
        // the interpreter put them.
        FUZZ_REQUIRE(QFile::link(QStringLiteral(ORLO_SERVER_LIBRARY), appDir + QStringLiteral("/libOrloNetServer.so"))
                         && FuzzWriteFile(appDir + QStringLiteral("/orlo/OrloNetServer.ini"),
                                          "[OrloNetServer]\nanswer_poll_ms=3600000\n")
                         && InitNetServer(appDir) && StartNetServer(true, QStringLiteral("127.0.0.1"), freePort())
                         && IsServerRunning(),
                     QStringLiteral("the server library does not run"));
        interpreter = std::make_unique<CSiemensInteractive>(appDir, api.get());
        applEntries = entries(appDir);
        orloEntries = entries(appDir + QStringLiteral("/orlo"));
    }
};

void checkNothingElseWritten(const SFixture& f)
{
    const QStringList stray = f.sandbox.strayEntries();
    FUZZ_REQUIRE(stray.isEmpty(), QStringLiteral("written beside the application folder: ") + stray.join(QLatin1Char(' ')));
    FUZZ_REQUIRE(entries(f.appDir) == f.applEntries,
                 QStringLiteral("application folder now holds ") + entries(f.appDir).join(QLatin1Char(' ')));
    FUZZ_REQUIRE(entries(f.appDir + QStringLiteral("/orlo")) == f.orloEntries,
                 QStringLiteral("server folder now holds ") + entries(f.appDir + QStringLiteral("/orlo")).join(QLatin1Char(' ')));
}

void clearFolder(const QString& folder)
{
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(folder + QLatin1Char('/') + name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzEnsureApplication();
    static SFixture f;
    static int rounds = 0;
    if (++rounds % 256 == 0)
        f.log->takeTexts(); // keeps the log queue and file small over a long run

    const QString path = f.inbox + QStringLiteral("/REQ.tmp");
    FUZZ_REQUIRE(FuzzWriteFile(path, FuzzBytes(data, size)), QStringLiteral("cannot write ") + path);
    f.interpreter->addReqFile(path);
    f.interpreter->slotTimer();

    FUZZ_REQUIRE(!QFileInfo::exists(path), QStringLiteral("request left unanswered"));
    const QStringList answers = entries(f.inbox);
    FUZZ_REQUIRE(answers.isEmpty() || answers == QStringList{QStringLiteral("REQ.REC")} || answers == QStringList{QStringLiteral("REQ.REP")},
                 QStringLiteral("inbox holds ") + answers.join(QLatin1Char(' ')));
    const int sync = CNcTestEnvironment::ncValue(kSyncVar).toInt();
    FUZZ_REQUIRE(sync >= 0, QStringLiteral("synchronisation variable at %1").arg(sync));
    checkNothingElseWritten(f);
    clearFolder(f.inbox);
    clearFolder(GetServerAnswerDir());
    return 0;
}
