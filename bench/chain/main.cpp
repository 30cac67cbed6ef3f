// bench_chain: figures of the metrology link through the whole chain, each as a
// ratio to the floor measured in the same run. The real gleanix-host runs
// headless on a temporary installation with the plug-in and its server library;
// COrloClient calls it over loopback TCP, so every R parameter read goes client
// -> server library -> callback bridge -> GUI thread of the host -> NC access on
// the virtual NC -> back, and Ping is answered by the server library alone. The
// floor is orlo-floor-server, a bare gRPC synchronous server of the same proto
// and gRPC library in a process of its own; both are measured in turns, so that
// both see the same load of the machine, each client on its own connection.
#include "ToolHelp.h"
#include "BenchFigures.h"
#include "BenchHost.h"
#include "OrloLoad.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kWarmUpMs = 300;
constexpr int kLatencyRounds = 10;
constexpr int kLatencyRoundMs = 300;
constexpr int kRateRounds = 4;
constexpr int kRateRoundMs = 400;
constexpr qint64 kTransferBytes = 64LL * 1024 * 1024;
constexpr int kTransferRounds = 3;

// The closing table: every figure beside its floor, the ratio and its goal.
class CSummary final {
public:
    // A time: the chain's figure over the floor's, at most goal.
    void time(const char* figure, double floor, double chain, double goal)
    {
        add(figure, QStringLiteral("%1 us").arg(floor, 0, 'f', 1), QStringLiteral("%1 us").arg(chain, 0, 'f', 1),
            chain / floor, QStringLiteral("<= %1").arg(goal), chain / floor <= goal);
    }
    // A rate: the chain's figure over the floor's, at least goal.
    void rate(const char* figure, const QString& unit, double floor, double chain, double goal)
    {
        add(figure, QStringLiteral("%1 %2").arg(floor, 0, 'f', unit == "/s" ? 0 : 1).arg(unit),
            QStringLiteral("%1 %2").arg(chain, 0, 'f', unit == "/s" ? 0 : 1).arg(unit), floor > 0 ? chain / floor : 0,
            QStringLiteral(">= %1").arg(goal), floor > 0 && chain / floor >= goal);
    }
    void print() const
    {
        std::printf("\n| figure | floor | whole chain | ratio | goal | met |\n|---|---|---|---|---|---|\n");
        for (const QString& row : m_rows)
            std::printf("%s\n", qPrintable(row));
    }

private:
    void add(const char* figure, const QString& floor, const QString& chain, double ratio, const QString& goal, bool met)
    {
        m_rows << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |")
                      .arg(QString::fromUtf8(figure), floor, chain, QString::number(ratio, 'f', 2), goal,
                           met ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    QStringList m_rows;
};

void PrintFailures(const char* what, const COrloLoadFigures& figures)
{
    if (figures.failed() > 0)
        std::printf("    %s FAILED calls: %s\n", what, qPrintable(figures.failureText()));
}

// --- 0: the idle host ---------------------------------------------------------

// What one wake-up of the idle GUI thread costs: the lag of an event posted to it
// from another thread while nothing else runs. A read-r pays two such wake-ups
// (into the GUI thread and back to the library's thread) that Ping does not.
void BenchIdleWakeUp(CBenchHost& chain)
{
    chain.lag(true);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const QJsonObject posted = chain.lag(false).value(QStringLiteral("posted")).toObject();
    std::printf("\n[0] idle host: an event posted to the GUI thread from another thread runs after median %.0f us, "
                "p99 %.0f us (%d events)\n",
                posted.value(QStringLiteral("medianMs")).toDouble() * 1000,
                posted.value(QStringLiteral("p99Ms")).toDouble() * 1000, posted.value(QStringLiteral("count")).toInt());
}

// --- 1: one client, latency and rate ----------------------------------------

void BenchOneClient(const CBenchHost& chain, CSummary& summary)
{
    COrloLoad readR(chain.options(), 1, COrloLoad::readR());
    COrloLoad floorReadR(chain.floorOptions(), 1, COrloLoad::readR());
    COrloLoad ping(chain.options(), 1, COrloLoad::ping());
    COrloLoad floorPing(chain.floorOptions(), 1, COrloLoad::ping());
    COrloLoad callbackReadR(chain.callbackFloorOptions(), 1, COrloLoad::readR());
    COrloLoad callbackPing(chain.callbackFloorOptions(), 1, COrloLoad::ping());
    const std::vector<COrloLoad*> loads {&readR, &floorReadR, &callbackReadR, &ping, &floorPing, &callbackPing};
    RunInTurns(loads, 1, kWarmUpMs);
    for (COrloLoad* load : loads)
        load->reset();
    RunInTurns(loads, kLatencyRounds, kLatencyRoundMs);
    const COrloLoadFigures r = readR.figures();
    const COrloLoadFigures fr = floorReadR.figures();
    const COrloLoadFigures p = ping.figures();
    const COrloLoadFigures fp = floorPing.figures();
    const COrloLoadFigures cr = callbackReadR.figures();
    const COrloLoadFigures cp = callbackPing.figures();
    std::printf("\n[1] one client, sequential calls on one connection, %d turns of %d ms per kind\n",
                kLatencyRounds, kLatencyRoundMs);
    std::printf("    %-44s %10s %10s %10s\n", "", "median us", "p99 us", "calls/s");
    const auto row = [](const char* name, const COrloLoadFigures& f) {
        std::printf("    %-44s %10.1f %10.1f %10.0f\n", name, f.median, f.p99, f.callsPerSecond);
    };
    row("read-r R0..R9, whole chain", r);
    row("read-r R0..R9, floor", fr);
    row("read-r R0..R9, floor of gRPC's callback API", cr);
    row("Ping, server library alone", p);
    row("Ping, floor", fp);
    row("Ping, floor of gRPC's callback API", cp);
    std::printf("    ratio to the floor: read-r median %.2f, p99 %.2f, calls/s %.2f; Ping median %.2f\n",
                r.median / fr.median, r.p99 / fr.p99, r.callsPerSecond / fr.callsPerSecond, p.median / fp.median);
    std::printf("    the callback API's own cost: its floor's median %.2f (read-r) and %.2f (Ping) of the floor;\n"
                "    against it, the whole chain's read-r %.2f, the library's Ping %.2f\n",
                cr.median / fr.median, cp.median / fp.median, r.median / cr.median, p.median / cp.median);
    PrintFailures("read-r", r);
    PrintFailures("Ping", p);
    summary.time("read-r (R0..R9), 1 client, median", fr.median, r.median, 1.25);
    summary.rate("read-r, 1 client, calls/s", QStringLiteral("/s"), fr.callsPerSecond, r.callsPerSecond, 0.8);
    summary.time("Ping (library alone), 1 client, median", fp.median, p.median, 1.1);
}

// --- 2: reads with concurrent clients ----------------------------------------

void BenchClients(CBenchHost& chain, CSummary& summary)
{
    std::printf("\n[2] read-r R0..R9 back to back, each client its own connection and thread, %d turns of %d ms\n",
                kRateRounds, kRateRoundMs);
    std::printf("    (rate and p99: ratios to the floor; GUI lag: the host's 10 ms timer, p99 and max in ms)\n");
    std::printf("    %7s %12s %9s %12s %9s %8s %8s %10s %12s %13s\n", "clients", "chain /s", "p99 ms", "floor /s",
                "p99 ms", "rate", "p99", "host MiB", "KiB/client", "GUI lag");
    const double baseMiB = ProcessFigures(chain.hostPid()).rssMiB;
    double rate32 = 0;
    for (const int clients : {1, 8, 32, 100, 256}) {
        COrloLoad chainLoad(chain.options(), clients, COrloLoad::readR());
        COrloLoad floorLoad(chain.floorOptions(), clients, COrloLoad::readR());
        RunInTurns({&chainLoad, &floorLoad}, 1, kWarmUpMs);
        chainLoad.reset();
        floorLoad.reset();
        chain.lag(true);
        RunInTurns({&chainLoad, &floorLoad}, kRateRounds, kRateRoundMs);
        const QJsonObject timerLag = chain.lag(false).value(QStringLiteral("timer")).toObject();
        const COrloLoadFigures c = chainLoad.figures();
        const COrloLoadFigures f = floorLoad.figures();
        const double rssMiB = ProcessFigures(chain.hostPid()).rssMiB;
        std::printf("    %7d %12.0f %9.2f %12.0f %9.2f %8.2f %8.2f %10.1f %12.1f %6.1f/%6.1f\n", clients,
                    c.callsPerSecond, c.p99 / 1000, f.callsPerSecond, f.p99 / 1000, c.callsPerSecond / f.callsPerSecond,
                    c.p99 / f.p99, rssMiB, (rssMiB - baseMiB) * 1024 / clients,
                    timerLag.value(QStringLiteral("p99Ms")).toDouble(), timerLag.value(QStringLiteral("maxMs")).toDouble());
        PrintFailures("chain", c);
        PrintFailures("floor", f);
        if (clients == 8)
            summary.rate("read-r, 8 clients, calls/s", QStringLiteral("/s"), f.callsPerSecond, c.callsPerSecond, 0.8);
        if (clients == 32) {
            rate32 = c.callsPerSecond;
            summary.rate("read-r, 32 clients, calls/s", QStringLiteral("/s"), f.callsPerSecond, c.callsPerSecond, 0.8);
            summary.time("read-r, 32 clients, p99", f.p99, c.p99, 1.3);
        }
        if (clients == 256)
            summary.rate("read-r, 256 clients, calls/s (floor: chain's 32)", QStringLiteral("/s"), rate32,
                         c.callsPerSecond, 0.9);
    }
}

// --- 3: transfer throughput --------------------------------------------------

bool SameSize(const QString& a, const QString& b)
{
    return QFileInfo(a).size() == QFileInfo(b).size();
}

void BenchTransfer(const CBenchHost& chain, CSummary& summary)
{
    QTemporaryDir local;
    const QString source = local.filePath(QStringLiteral("CHAINBIG.MPF"));
    if (!WritePatternFile(source, kTransferBytes)) {
        std::printf("\n[3] cannot write the test file\n");
        return;
    }
    COrloClient client(chain.options());
    QString errInfo;
    QElapsedTimer timer;

    timer.start();
    const bool uploaded = client.uploadFile(1, source, errInfo); // a program: lands in the NC's program folder
    const qint64 uploadNs = timer.nsecsElapsed();
    const QString uploadError = errInfo;

    // Copies and downloads in turns, so that both see the same load of the disk.
    const QString copy = local.filePath(QStringLiteral("copy.bin"));
    const QString target = local.filePath(QStringLiteral("down.bin"));
    qint64 copyNs = 0;
    qint64 downloadNs = 0;
    bool copied = true;
    bool downloaded = uploaded;
    for (int round = 0; round < kTransferRounds && copied && downloaded; ++round) {
        QFile::remove(copy);
        QFile::remove(target);
        timer.start();
        copied = QFile::copy(source, copy);
        copyNs += timer.nsecsElapsed();
        timer.start();
        downloaded = client.downloadFile(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/CHAINBIG.MPF"), target, errInfo)
            && SameSize(source, target);
        downloadNs += timer.nsecsElapsed();
    }
    const qint64 bytes = kTransferBytes * kTransferRounds;
    std::printf("\n[3] 64 MiB file, downloads and local copies in %d turns (MiB/s = 2^20 bytes per second)\n",
                kTransferRounds);
    std::printf("    plain local file copy:                     %7.1f MiB/s%s\n", MiBPerSecond(bytes, copyNs),
                copied ? "" : " FAILED");
    std::printf("    upload   (client -> host -> NC program):   %7.1f MiB/s (%.2f of the copy)%s%s\n",
                MiBPerSecond(kTransferBytes, uploadNs),
                MiBPerSecond(kTransferBytes, uploadNs) / MiBPerSecond(bytes, copyNs), uploaded ? "" : " FAILED: ",
                qPrintable(uploaded ? QString() : uploadError));
    std::printf("    download (NC program -> host -> client):   %7.1f MiB/s (%.2f of the copy)%s%s\n",
                MiBPerSecond(bytes, downloadNs), static_cast<double>(copyNs) / static_cast<double>(downloadNs),
                downloaded ? "" : " FAILED: ", qPrintable(downloaded ? QString() : errInfo));
    summary.rate("64 MiB download of an NC file (floor: local copy)", QStringLiteral("MiB/s"),
                 MiBPerSecond(bytes, copyNs), downloaded ? MiBPerSecond(bytes, downloadNs) : 0, 0.5);
}

const char* const kUsage =
    "usage: bench_chain\n"
    "\n"
    "Figures of the metrology link through the whole chain (client, server library,\n"
    "plug-in in gleanix-host, virtual NC), each as a ratio to orlo-floor-server measured\n"
    "in the same run.\n";

} // namespace

int main(int argc, char* argv[])
{
    if (CToolHelp::asked(argc, argv))
        return CToolHelp::print(kUsage);
    QCoreApplication app(argc, argv);
    CBenchHost::setDefaultEnvironment(GLEANIX_BUILD_TREE, GLEANIX_SOURCE_TREE);
    CBenchHost chain;
    QString errInfo;
    if (!chain.setUp(errInfo)) {
        std::fprintf(stderr, "Cannot start gleanix-host with the server: %s\n", qPrintable(errInfo));
        return 1;
    }
    std::printf("bench_chain: gleanix-host with the plug-in on 127.0.0.1:%u, %s build, %u cores\n", chain.port(),
                *GLEANIX_BUILD_TYPE ? GLEANIX_BUILD_TYPE : "unnamed", std::thread::hardware_concurrency());
    PrintMachineLoad("at start");
    CSummary summary;
    BenchIdleWakeUp(chain);
    BenchOneClient(chain, summary);
    BenchClients(chain, summary);
    BenchTransfer(chain, summary);
    summary.print();
    PrintMachineLoad("at end");
    if (!chain.tearDown(errInfo)) {
        std::fprintf(stderr, "gleanix-host did not stop cleanly: %s\n", qPrintable(errInfo));
        return 1;
    }
    return 0;
}
