// Request files per second through CSiemensInteractive in server mode on the virtual NC, with
// the real server library running, for each kind of request. Two figures per kind:
//  - passes driven one after the other (as a backlog makes the 300 ms timer do): files per
//    second inside the passes, files per pass, and the longest pass against the 500 ms budget
//    (a pass may overrun it by at most the one file that crossed it);
//  - the interpreter on its own timer draining the same backlog: files per second of wall time.
//
// bench_reqfiles [files per kind] [model file]

#include "ToolHelp.h"
#include "Log.h"
#include "NetServerBinding.h"
#include "api/SiemensAPIOperate.h"
#include "api/SiemensInteractive.h"

#include <VirtualNc.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

constexpr qint64 kBudgetMs = 500;
const char kUgudFile[] = "//NC/DEF.DIR/UGUD.DEF";
const char kDefinitions[] =
    "; NC Server Variables\n"
    "DEF NCK INT TVX_FILE\n"
    "DEF NCK INT TVX_VINT[5]\n"
    "DEF NCK REAL TVX_VAR[1000]\n"
    "DEF NCK BOOL TVX_PRGISMETRIC\n"
    "DEF NCK INT TVX_DIALOG_VINT[4]\n"
    "DEF NCK STRING[256] TVX_DIALOG_VSTR[3]\n"
    "DEF NCK REAL TVX_FINDSPHERE[7]\n"
    "M30\n";

struct Kind {
    const char* name;
    std::function<QByteArray(int)> content;  // first line of request i
};

struct PassFigures {
    int files = 0;
    int passes = 0;
    double seconds = 0;       // inside the passes
    qint64 longestPassMs = 0;
    qint64 longestFileMs = 0;  // the longest pass that held one file only, if any
    bool complete = false;
};

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool activateDefinitions(QString& errInfo)
{
    CVirtualNc* nc = CVirtualNc::instance();
    QString local;
    if (nc->fileSystem().localPath(QString::fromLatin1(kUgudFile), local) != 0 || !writeFile(local, kDefinitions)) {
        errInfo = QStringLiteral("cannot write the definition file");
        return false;
    }
    return nc->activateDefinitionFile(QString::fromLatin1(kUgudFile), errInfo) == 0;
}

bool startServer(const QString& appDir, QString& errInfo)
{
    if (!QFile::link(QStringLiteral(ORLO_SERVER_LIBRARY), appDir + QStringLiteral("/libOrloNetServer.so"))) {
        errInfo = QStringLiteral("cannot link the server library");
        return false;
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    InitNetServer(appDir);
    if (!StartNetServer(true, QStringLiteral("127.0.0.1"), port) || !IsServerRunning()) {
        errInfo = QStringLiteral("the server library does not run");
        return false;
    }
    return true;
}

QStringList writeRequests(const QString& folder, const Kind& kind, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/R%2.tmp").arg(folder).arg(i, 6, 10, QLatin1Char('0'));
        if (!writeFile(path, kind.content(i)))
            return {};
        paths.append(path);
    }
    return paths;
}

int remaining(const QStringList& paths)
{
    return int(std::count_if(paths.cbegin(), paths.cend(), [](const QString& p) { return QFile::exists(p); }));
}

PassFigures drivePasses(CSiemensInteractive& interpreter, const QStringList& paths)
{
    PassFigures figures;
    figures.files = paths.size();
    for (const QString& path : paths)
        interpreter.addReqFile(path);
    int left = paths.size();
    QElapsedTimer pass;
    while (left > 0) {
        pass.start();
        interpreter.slotTimer();
        const qint64 ms = pass.elapsed();
        figures.seconds += pass.nsecsElapsed() / 1e9;
        const int nowLeft = remaining(paths);
        if (nowLeft == left)
            return figures;  // no progress: a request is not answered
        if (left - nowLeft == 1)
            figures.longestFileMs = std::max(figures.longestFileMs, ms);
        figures.longestPassMs = std::max(figures.longestPassMs, ms);
        ++figures.passes;
        left = nowLeft;
        QCoreApplication::processEvents();
    }
    figures.complete = true;
    return figures;
}

double drainOnTimer(CSiemensInteractive& interpreter, const QStringList& paths, bool& complete)
{
    for (const QString& path : paths)
        interpreter.addReqFile(path);
    QElapsedTimer wall;
    wall.start();
    interpreter.start();
    // The queue is worked off in order, so the last file goes last.
    const QString& last = paths.last();
    while (QFile::exists(last) && wall.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    complete = !QFile::exists(last) && remaining(paths) == 0;
    return wall.nsecsElapsed() / 1e9;
}

const char* const kUsage =
    "usage: bench_reqfiles [FILES PER KIND] [MODEL FILE]\n"
    "\n"
    "Request files per second through the request-file interpreter in server mode on the\n"
    "virtual NC, for each kind of request.\n";

} // namespace

int main(int argc, char* argv[])
{
    if (CToolHelp::asked(argc, argv))
        return CToolHelp::print(kUsage);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 50000;
    const QString model = args.size() > 2 ? args.at(2) : QStringLiteral(GLEANIX_DEFAULT_MACHINE_MODEL);

    QTemporaryDir install;
    QTemporaryDir appDir;
    QString errInfo;
    if (!install.isValid() || !appDir.isValid() || !CVirtualNc::initInstance(install.path(), model, errInfo)
        || !activateDefinitions(errInfo) || !startServer(appDir.path(), errInfo)) {
        out << "Cannot set up: " << errInfo << "\n";
        return 1;
    }
    // The interpreter logs two lines per file; the writer runs as in the plug-in.
    StartLog(appDir.path() + QStringLiteral("/logs/Gleanix.log"), 1000);

    const QVector<Kind> kinds{
        {"write variable (3)", [](int i) { return QStringLiteral("3 1 0 %1 %2").arg(i % 1000).arg(i * 0.5).toUtf8(); }},
        {"read variable (4), result file", [](int i) { return QStringLiteral("4 1 0 %1 RES%2.TXT").arg(i % 1000).arg(i).toUtf8(); }},
        {"tool offset (2)", [](int) { return QByteArray("2 1 0 12 a b 0.0002 0.0001"); }},
        {"work offset (1)", [](int) { return QByteArray("1 1 0 G54 a b # # # 0.001 0.001 0.001 0"); }},
        {"invalid first line, .REP", [](int) { return QByteArray("5 1 0 x"); }},
    };

    CSiemensAPIOperate api;
    bool ok = true;
    out << "Request files in server mode on the virtual NC, " << count << " files per kind\n";
    out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
               .arg(QStringLiteral("kind"), -32)
               .arg(QStringLiteral("files/s in passes"), 18)
               .arg(QStringLiteral("files/pass"), 11)
               .arg(QStringLiteral("longest pass ms"), 16)
               .arg(QStringLiteral("budget kept"), 12)
               .arg(QStringLiteral("files/s on timer"), 17);
    int round = 0;
    for (const Kind& kind : kinds) {
        const QString inbox = appDir.path() + QStringLiteral("/inbox%1").arg(++round);
        CSiemensInteractive passes(appDir.path(), &api);
        const PassFigures figures = drivePasses(passes, writeRequests(inbox + QStringLiteral("a"), kind, count));
        CSiemensInteractive timed(appDir.path(), &api);
        bool drained = false;
        const QStringList timedPaths = writeRequests(inbox + QStringLiteral("b"), kind, count);
        const double wall = drainOnTimer(timed, timedPaths, drained);
        // A pass stops after the file that takes it past the budget: it may overrun by one file.
        const bool budgetKept = figures.longestPassMs <= kBudgetMs + std::max<qint64>(figures.longestFileMs, 5);
        out << QStringLiteral("%1 %2 %3 %4 %5 %6%7\n")
                   .arg(QLatin1String(kind.name), -32)
                   .arg(figures.seconds > 0 ? figures.files / figures.seconds : 0, 18, 'f', 0)
                   .arg(figures.passes > 0 ? double(figures.files) / figures.passes : 0, 11, 'f', 1)
                   .arg(figures.longestPassMs, 16)
                   .arg(budgetKept ? QStringLiteral("yes") : QStringLiteral("NO"), 12)
                   .arg(wall > 0 ? count / wall : 0, 17, 'f', 0)
                   .arg(figures.complete && drained ? QString() : QStringLiteral("  INCOMPLETE"));
        out.flush();
        ok = ok && figures.complete && drained && budgetKept;
        // Result files of the round; an empty folder name would be the working directory.
        const QString answerDir = GetServerAnswerDir();
        const QStringList results = answerDir.isEmpty() ? QStringList() : QDir(answerDir).entryList(QDir::Files);
        for (const QString& name : results)
            QFile::remove(answerDir + QLatin1Char('/') + name);
    }
    StopNetServer();
    StopLog();
    CVirtualNc::resetInstance();
    return ok ? 0 : 1;
}
