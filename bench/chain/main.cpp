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
#include "FileCopy.h"
#include "OrloLoad.h"
#include "TransferClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWarmUpMs = 300;
constexpr int kLatencyRounds = 10;
constexpr int kLatencyRoundMs = 300;
constexpr int kRateRounds = 4;
constexpr int kRateRoundMs = 400;
constexpr qint64 kTransferBytes = 64LL * 1024 * 1024;
constexpr int kTransferRounds = 5;

// The closing table: every figure beside its floor, the ratio and its goal.
class CSummary final {
public:
    // A time: the chain's figure over the floor's, at most goal.
    void time(const char* figure, double floor, double chain, double goal)
    {
        add(figure, QStringLiteral("%1 us").arg(floor, 0, 'f', 1), QStringLiteral("%1 us").arg(chain, 0, 'f', 1),
            chain / floor, QStringLiteral("<= %1").arg(goal), chain / floor <= goal);
    }
    // A time with a goal of its own: the chain's figure at most limit (goal says how it is made).
    void limit(const char* figure, double floor, double chain, double limit, const QString& goal)
    {
        add(figure, QStringLiteral("%1 us").arg(floor, 0, 'f', 1), QStringLiteral("%1 us").arg(chain, 0, 'f', 1),
            chain / floor, goal, chain <= limit);
    }
    // A part of the whole chain's time that has no floor: at most limit microseconds.
    void cost(const char* figure, double chain, double limit)
    {
        add(figure, QStringLiteral("-"), QStringLiteral("%1 us").arg(chain, 0, 'f', 1), 0,
            QStringLiteral("<= %1 us").arg(limit), chain <= limit);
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
                      .arg(QString::fromUtf8(figure), floor, chain,
                           ratio > 0 ? QString::number(ratio, 'f', 2) : QStringLiteral("-"), goal,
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
// Returns the median in microseconds.
double BenchIdleWakeUp(CBenchHost& chain)
{
    chain.lag(true);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const QJsonObject posted = chain.lag(false).value(QStringLiteral("posted")).toObject();
    const double medianUs = posted.value(QStringLiteral("medianMs")).toDouble() * 1000;
    std::printf("\n[0] idle host: an event posted to the GUI thread from another thread runs after median %.0f us, "
                "p99 %.0f us (%d events)\n",
                medianUs, posted.value(QStringLiteral("p99Ms")).toDouble() * 1000,
                posted.value(QStringLiteral("count")).toInt());
    return medianUs;
}

// --- 1: one client, latency and rate ----------------------------------------

void BenchOneClient(const CBenchHost& chain, double wakeUpUs, CSummary& summary)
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
    // The chain's own share is what it adds beyond the floor and one wake-up of the idle GUI
    // thread, which every remote request pays by design.
    constexpr double OwnShareUs = 10;
    summary.limit("read-r (R0..R9), 1 client, median", fr.median, r.median, fr.median + wakeUpUs + OwnShareUs,
                  QStringLiteral("<= floor + wake-up [0] + %1 us = %2 us")
                      .arg(OwnShareUs)
                      .arg(fr.median + wakeUpUs + OwnShareUs, 0, 'f', 1));
    summary.rate("read-r, 1 client, calls/s", QStringLiteral("/s"), fr.callsPerSecond, r.callsPerSecond, 0.8);
    summary.time("Ping (library alone), 1 client, median", fp.median, p.median, 1.1);
}

// --- 2: reads with concurrent clients ----------------------------------------

// The GUI thread's CPU time per call of the chain, and the part of it spent in the data
// service's NC accesses.
struct CGuiThreadShare {
    double perCallUs = 0;
    double ncAccessUs = 0;
};

// The GUI thread's CPU time and NC access since the lag probe's reset, in ns.
struct CGuiThreadCpu {
    double cpuNs = 0;
    double ncAccessNs = 0;

    static CGuiThreadCpu Of(const QJsonObject& lag)
    {
        const QJsonObject gui = lag.value(QStringLiteral("guiThread")).toObject();
        return {gui.value(QStringLiteral("cpuNs")).toDouble(), gui.value(QStringLiteral("ncAccessNs")).toDouble()};
    }
};

// Runs the loads in turns as RunInTurns does, and returns what the GUI thread spent during
// the chain's turns only: in the floors' turns it still wakes for the lag probe's timer,
// which no read-r of the chain costs.
CGuiThreadCpu RunInTurnsMeasuringChain(CBenchHost& chain, const std::vector<COrloLoad*>& loads,
                                       const COrloLoad* chainLoad, int rounds, int milliseconds)
{
    CGuiThreadCpu spent;
    for (int round = 0; round < rounds; ++round) {
        for (COrloLoad* load : loads) {
            if (load != chainLoad) {
                load->run(milliseconds);
                continue;
            }
            const CGuiThreadCpu before = CGuiThreadCpu::Of(chain.lag(false));
            load->run(milliseconds);
            const CGuiThreadCpu after = CGuiThreadCpu::Of(chain.lag(false));
            spent.cpuNs += after.cpuNs - before.cpuNs;
            spent.ncAccessNs += after.ncAccessNs - before.ncAccessNs;
        }
    }
    return spent;
}

CGuiThreadShare GuiThreadShare(const CGuiThreadCpu& spent, long calls)
{
    if (calls <= 0)
        return {};
    const double perCall = 1e-3 / static_cast<double>(calls);
    return {spent.cpuNs * perCall, spent.ncAccessNs * perCall};
}

void BenchClients(CBenchHost& chain, CSummary& summary)
{
    std::printf("\n[2] read-r R0..R9 back to back, each client its own connection and thread, %d turns of %d ms\n",
                kRateRounds, kRateRoundMs);
    std::printf("    (rate and p99: ratios to the floor; GUI lag: the host's 10 ms timer, p99 and max in ms;\n"
                "    GUI us/call: the GUI thread's CPU time in the chain's turns per read-r, split into the NC\n"
                "    access of the data service and the rest: bridge, slot, log line)\n");
    std::printf("    (callback /s: the floor on gRPC's callback API;\n"
                "    hybrid /s: the unary calls on the synchronous API and the streams on the callback API\n"
                "    in one service; async st. /s: the same with the streams on the async API)\n");
    std::printf("    %7s %12s %9s %12s %9s %8s %8s %12s %10s %13s %10s %12s %13s %12s %8s %8s\n", "clients",
                "chain /s", "p99 ms", "floor /s", "p99 ms", "rate", "p99", "callback /s", "hybrid /s", "async st. /s",
                "host MiB", "KiB/client", "GUI lag", "GUI us/call", "NC us", "rest us");
    const double baseMiB = ProcessFigures(chain.hostPid()).rssMiB;
    double rate32 = 0;
    for (const int clients : {1, 8, 32, 100, 256}) {
        COrloLoad chainLoad(chain.options(), clients, COrloLoad::readR());
        COrloLoad floorLoad(chain.floorOptions(), clients, COrloLoad::readR());
        COrloLoad callbackLoad(chain.callbackFloorOptions(), clients, COrloLoad::readR());
        COrloLoad hybridLoad(chain.hybridFloorOptions(), clients, COrloLoad::readR());
        COrloLoad asyncStreamsLoad(chain.asyncStreamsFloorOptions(), clients, COrloLoad::readR());
        const std::vector<COrloLoad*> loads {&chainLoad, &floorLoad, &callbackLoad, &hybridLoad, &asyncStreamsLoad};
        RunInTurns(loads, 1, kWarmUpMs);
        for (COrloLoad* load : loads)
            load->reset();
        chain.lag(true);
        const CGuiThreadCpu spent = RunInTurnsMeasuringChain(chain, loads, &chainLoad, kRateRounds, kRateRoundMs);
        const QJsonObject lag = chain.lag(false);
        const QJsonObject timerLag = lag.value(QStringLiteral("timer")).toObject();
        const COrloLoadFigures c = chainLoad.figures();
        const COrloLoadFigures f = floorLoad.figures();
        const COrloLoadFigures cb = callbackLoad.figures();
        const COrloLoadFigures hy = hybridLoad.figures();
        const COrloLoadFigures as = asyncStreamsLoad.figures();
        const CGuiThreadShare gui = GuiThreadShare(spent, c.calls);
        const double rssMiB = ProcessFigures(chain.hostPid()).rssMiB;
        std::printf("    %7d %12.0f %9.2f %12.0f %9.2f %8.2f %8.2f %12.0f %10.0f %13.0f %10.1f %12.1f %6.1f/%6.1f %12.1f "
                    "%8.1f %8.1f\n",
                    clients, c.callsPerSecond, c.p99 / 1000, f.callsPerSecond, f.p99 / 1000,
                    c.callsPerSecond / f.callsPerSecond, c.p99 / f.p99, cb.callsPerSecond, hy.callsPerSecond,
                    as.callsPerSecond, rssMiB,
                    (rssMiB - baseMiB) * 1024 / clients,
                    timerLag.value(QStringLiteral("p99Ms")).toDouble(), timerLag.value(QStringLiteral("maxMs")).toDouble(),
                    gui.perCallUs, gui.ncAccessUs, gui.perCallUs - gui.ncAccessUs);
        PrintFailures("chain", c);
        PrintFailures("floor", f);
        PrintFailures("callback floor", cb);
        PrintFailures("hybrid floor", hy);
        PrintFailures("async-streams floor", as);
        if (clients == 8)
            summary.rate("read-r, 8 clients, calls/s", QStringLiteral("/s"), f.callsPerSecond, c.callsPerSecond, 0.8);
        if (clients == 32) {
            rate32 = c.callsPerSecond;
            summary.rate("read-r, 32 clients, calls/s", QStringLiteral("/s"), f.callsPerSecond, c.callsPerSecond, 0.8);
            summary.time("read-r, 32 clients, p99", f.p99, c.p99, 1.3);
            summary.cost("GUI thread per read-r at 32 clients, without the NC access", gui.perCallUs - gui.ncAccessUs,
                         10);
        }
        if (clients == 100)
            summary.rate("read-r, 100 clients, calls/s", QStringLiteral("/s"), f.callsPerSecond, c.callsPerSecond, 0.8);
        if (clients == 256)
            summary.rate("read-r, 256 clients, calls/s (floor: chain's 32)", QStringLiteral("/s"), rate32,
                         c.callsPerSecond, 0.9);
    }
}

// --- 3: transfer throughput --------------------------------------------------

// One timed step: its nanoseconds (-1 when it failed) and the CPU time this process, the
// client, spent meanwhile (all its threads, gRPC's own among them).
struct CTimed {
    qint64 ns = -1;
    qint64 cpuNs = 0;
};

qint64 ProcessCpuNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

template <typename Step>
CTimed Timed(Step step)
{
    const qint64 cpuBefore = ProcessCpuNs();
    QElapsedTimer timer;
    timer.start();
    const bool ok = step();
    const qint64 ns = timer.nsecsElapsed();
    return {ok ? ns : -1, ProcessCpuNs() - cpuBefore};
}

// The fastest honest local copy of a file measured on this machine: every byte copied
// into a new file (no extent shared, as a reflink would), left in the page cache as
// every transfer leaves its file (none of them syncs), by the copy the virtual NC's file
// service makes (CFileCopy: the blocks taken in one go, two threads each with a buffer of
// 1 MiB). QFile::copy, which also syncs the copy to the disk, took about three times as
// long and varied with the disk's load.
bool LocalCopy(const QString& from, const QString& to, QString& errInfo)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    struct stat st {};
    const bool copied = in >= 0 && out >= 0 && ::fstat(in, &st) == 0 && CFileCopy::copyBytes(in, out, st.st_size);
    if (!copied)
        errInfo = QStringLiteral("Cannot copy %1: %2").arg(from, QString::fromLocal8Bit(std::strerror(errno)));
    for (const int fd : {in, out}) {
        if (fd >= 0)
            ::close(fd);
    }
    return copied;
}

// What the host's GUI thread spent on one transfer through the chain: its CPU time in all
// and the part of it in the NC's file service (its copy or move).
struct CHostShare {
    qint64 guiCpuNs = 0;
    qint64 fileServiceNs = 0;
};

// The turns of one kind of transfer; its figure is the median turn.
class CTransferFigure final {
public:
    // One turn, with the host's share of it and, of a download, headerNs until its header
    // arrived.
    void add(const CTimed& turn, const QString& errInfo, const CHostShare& host = {}, qint64 headerNs = 0)
    {
        if (turn.ns < 0) {
            if (m_error.isEmpty())
                m_error = errInfo.isEmpty() ? QStringLiteral("failed") : errInfo;
            return;
        }
        m_ns.push_back(static_cast<double>(turn.ns));
        m_cpuNs.push_back(static_cast<double>(turn.cpuNs));
        m_guiCpuNs.push_back(static_cast<double>(host.guiCpuNs));
        m_platformNs.push_back(static_cast<double>(host.fileServiceNs));
        m_withoutPlatformNs.push_back(static_cast<double>(turn.ns - host.fileServiceNs));
        m_headerNs.push_back(static_cast<double>(headerNs));
        m_streamNs.push_back(static_cast<double>(turn.ns - headerNs));
    }
    double mibPerSecond() const { return m_error.isEmpty() ? rate(m_ns) : 0; }
    void print(const char* name, double copy) const
    {
        std::printf("    %-46s %7.1f MiB/s (%.2f of the copy; turns %.1f..%.1f ms, CPU here %.1f ms)%s%s\n", name,
                    mibPerSecond(), copy > 0 ? mibPerSecond() / copy : 0, Percentile(m_ns, 0) / 1e6,
                    Percentile(m_ns, 1) / 1e6, Percentile(m_cpuNs, 0.5) / 1e6, m_error.isEmpty() ? "" : " FAILED: ",
                    qPrintable(m_error));
        if (Percentile(m_platformNs, 1) > 0)
            std::printf("    %-46s %7.1f ms per file in the platform's file service (GUI thread's CPU in all %.1f ms);"
                        " %.1f MiB/s without it\n",
                        "", Percentile(m_platformNs, 0.5) / 1e6, Percentile(m_guiCpuNs, 0.5) / 1e6,
                        rate(m_withoutPlatformNs));
        if (Percentile(m_headerNs, 1) > 0)
            std::printf("    %-46s %7.1f ms until the header; the stream after it %.1f MiB/s\n", "",
                        Percentile(m_headerNs, 0.5) / 1e6, rate(m_streamNs));
    }

private:
    static double rate(const std::vector<double>& ns)
    {
        const double median = Percentile(ns, 0.5);
        return median > 0 ? MiBPerSecond(kTransferBytes, static_cast<qint64>(median)) : 0;
    }

    std::vector<double> m_ns;
    std::vector<double> m_cpuNs;
    std::vector<double> m_guiCpuNs;
    std::vector<double> m_platformNs;
    std::vector<double> m_withoutPlatformNs;
    std::vector<double> m_headerNs;
    std::vector<double> m_streamNs;
    QString m_error;
};

// Each transfer against two floors: the bare gRPC stream of the same bytes in the same
// chunk size (orlo-floor-server, no disk behind it on upload, a file in the page cache on
// download), and the local copy of the file. One lean client (CTransferClient: content in
// memory, raw messages, the bytes received compared in place) drives the chain and both
// floors, so that what differs between them is the server side.
void BenchTransfer(CBenchHost& chain, CSummary& summary)
{
    QTemporaryDir local;
    const QString name = QStringLiteral("CHAINBIG.MPF");
    const QString source = local.filePath(name);
    const QByteArray content = PatternContent(kTransferBytes);
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        std::printf("\n[3] cannot write the test file\n");
        return;
    }
    file.close();
    COrloClient connection(chain.options());
    COrloClient floorConnection(chain.floorOptions());
    COrloClient callbackConnection(chain.callbackFloorOptions());
    QString errInfo;
    for (COrloClient* each : {&connection, &floorConnection, &callbackConnection})
        each->ping(errInfo); // connected before the first turn
    CTransferClient client(connection, content);
    CTransferClient floor(floorConnection, content);
    CTransferClient callbackFloor(callbackConnection, content);
    const QString copy = local.filePath(QStringLiteral("copy.bin"));
    CTransferFigure copies, uploads, floorUploads, callbackUploads, downloads, floorDownloads, callbackDownloads;
    // Since the host's lag probe was last reset.
    const auto hostShare = [&chain](const CTimed& turn) {
        if (turn.ns < 0)
            return CHostShare();
        const QJsonObject gui = chain.lag(false).value(QStringLiteral("guiThread")).toObject();
        return CHostShare {static_cast<qint64>(gui.value(QStringLiteral("cpuNs")).toDouble()),
                           static_cast<qint64>(gui.value(QStringLiteral("ncAccessNs")).toDouble())};
    };
    // In turns, so that every kind sees the same load of the machine and the disk.
    for (int round = 0; round < kTransferRounds; ++round) {
        QFile::remove(copy);
        copies.add(Timed([&] { return LocalCopy(source, copy, errInfo); }), errInfo);
        chain.lag(true);
        const CTimed upload = Timed([&] { return client.upload(1, name, errInfo); }); // the NC's program folder
        uploads.add(upload, errInfo, hostShare(upload));
        floorUploads.add(Timed([&] { return floor.upload(1, name, errInfo); }), errInfo);
        callbackUploads.add(Timed([&] { return callbackFloor.upload(1, name, errInfo); }), errInfo);
        chain.lag(true);
        const CTimed download =
            Timed([&] { return client.download(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/") + name, errInfo); });
        downloads.add(download, errInfo, hostShare(download), client.headerNs());
        floorDownloads.add(Timed([&] { return floor.download(source, errInfo); }), errInfo, {}, floor.headerNs());
        callbackDownloads.add(Timed([&] { return callbackFloor.download(source, errInfo); }), errInfo, {},
                              callbackFloor.headerNs());
    }
    const double copyRate = copies.mibPerSecond();
    std::printf("\n[3] 64 MiB file, 64 KiB chunks, the median of %d turns of each (MiB/s = 2^20 bytes per second;\n"
                "    CPU here: what this process, the client, spent on one)\n",
                kTransferRounds);
    copies.print("local copy (page cache, as the file service):", copyRate);
    floorUploads.print("upload, bare gRPC stream (floor):", copyRate);
    callbackUploads.print("upload, bare stream on the callback API:", copyRate);
    uploads.print("upload (client -> host -> NC program):", copyRate);
    floorDownloads.print("download, bare gRPC stream (floor):", copyRate);
    callbackDownloads.print("download, bare stream on the callback API:", copyRate);
    downloads.print("download (NC program -> host -> client):", copyRate);
    summary.rate("64 MiB upload (floor: bare gRPC stream)", QStringLiteral("MiB/s"), floorUploads.mibPerSecond(),
                 uploads.mibPerSecond(), 0.8);
    summary.rate("64 MiB upload (floor: local copy)", QStringLiteral("MiB/s"), copyRate, uploads.mibPerSecond(), 0.5);
    summary.rate("64 MiB download (floor: bare gRPC stream)", QStringLiteral("MiB/s"), floorDownloads.mibPerSecond(),
                 downloads.mibPerSecond(), 0.8);
    summary.rate("64 MiB download (floor: local copy)", QStringLiteral("MiB/s"), copyRate, downloads.mibPerSecond(),
                 0.5);
}

const char* const kUsage =
    "usage: bench_chain [--transfers]\n"
    "\n"
    "  --transfers   only the 64 MiB uploads and downloads\n"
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
    if (!app.arguments().contains(QStringLiteral("--transfers"))) {
        const double wakeUpUs = BenchIdleWakeUp(chain);
        BenchOneClient(chain, wakeUpUs, summary);
        BenchClients(chain, summary);
    }
    BenchTransfer(chain, summary);
    summary.print();
    PrintMachineLoad("at end");
    if (!chain.tearDown(errInfo)) {
        std::fprintf(stderr, "gleanix-host did not stop cleanly: %s\n", qPrintable(errInfo));
        return 1;
    }
    return 0;
}
