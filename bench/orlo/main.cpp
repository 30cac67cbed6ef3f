// bench_orlo: figures of libOrloNetServer.so, loaded at run time as the
// plug-in loads it, with no-op host callbacks, driven over loopback TCP.
#include "ToolHelp.h"
#include "BenchFigures.h"
#include "OrloClient.h"
#include "OrloLoad.h"
#include "OrloNetServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QLibrary>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// --- the host side: callbacks that do (almost) nothing ----------------------

std::atomic<int> g_subscribers {0};
// Path that OnDownload hands to the library; BenchTransfer sets it before it asks for the
// download.
QString g_downloadFile;

// Truncates text that does not fit and always terminates what it writes; a null buffer or a size
// of zero or less is left alone.
void Copy(const char* text, char* buffer, int size)
{
    if (buffer && size > 0)
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s", text);
}

// Deletes the file at the given path and reports whether that worked, so uploads do not pile up
// during a run.
bool OnUpload(const char*, int, const char* path, char* err, int errSize)
{
    Copy("", err, errSize);
    return std::remove(path) == 0;
}
void OnSendResult(const char*, const char*, bool) {}
bool OnReqFile(const char*, const char*, const char*, char* err, int errSize)
{
    Copy("", err, errSize);
    return true;
}
bool OnRelease(const char*, const char*, bool, const char*, char* err, int errSize)
{
    Copy("", err, errSize);
    return true;
}
bool OnSelect(const char*, const char*, char* err, int errSize)
{
    Copy("", err, errSize);
    return true;
}
// Fills values with a ramp: index 0 and count 10 give 0 to 9. The array must have room for count
// values.
bool OnReadR(const char*, int index, int count, double* values, char* err, int errSize)
{
    for (int i = 0; i < count; ++i)
        values[i] = index + i;
    Copy("", err, errSize);
    return true;
}
bool OnWriteR(const char*, int, int, const double*, char* err, int errSize)
{
    Copy("", err, errSize);
    return true;
}
// Answers the message at once, as if button 1 had been clicked with empty input, so no call waits
// for an operator.
bool OnMsg(const char*, unsigned long long, int, int, const char*, const char*, int* clicked, char* input, int inputSize,
           char* err, int errSize)
{
    *clicked = 1;
    Copy("", input, inputSize);
    Copy("", err, errSize);
    return true;
}
// Counts open subscriptions for BenchStalledSubscriber, which waits on the number before it goes
// on. Other methods are ignored; for Subscribe, every action but ORLO_CLIENT_CONNECTED counts as
// one less.
bool OnClient(const char*, const char* method, int action)
{
    if (std::string(method) == "Subscribe")
        g_subscribers += action == ORLO_CLIENT_CONNECTED ? 1 : -1;
    return true;
}
bool OnLogFiles(const char*, const char*, int) { return true; }
bool OnDocument(const char*, char* content, int size, char* err, int errSize)
{
    Copy("<Machine/>", content, size);
    Copy("", err, errSize);
    return true;
}
bool OnExists(const char*, const char*, bool* exists, char* err, int errSize)
{
    *exists = true;
    Copy("", err, errSize);
    return true;
}
// Hands out the same local file whatever name was asked for. needRemove is false because the file
// belongs to BenchTransfer, whose temporary directory cleans it up.
bool OnDownload(const char*, const char*, char* dst, int dstSize, bool* needRemove, char* err, int errSize)
{
    Copy(g_downloadFile.toLocal8Bit().constData(), dst, dstSize);
    *needRemove = false;
    Copy("", err, errSize);
    return true;
}
bool OnSkip(const char*, double* x, double* y, double* z, double* a, double* b, double* c, char* err, int errSize)
{
    *x = *y = *z = *a = *b = *c = 0;
    Copy("", err, errSize);
    return true;
}

// The library gets untyped pointers, so the compiler cannot check an entry against the signature
// expected in its slot: position alone decides, and the order must follow the callback indexes of
// the header. OnDocument fills two slots. If ORLO_CB_COUNT grows without a new entry here, the
// last slots become null.
void* g_table[ORLO_CB_COUNT] = {
    reinterpret_cast<void*>(&OnUpload),   reinterpret_cast<void*>(&OnSendResult),
    reinterpret_cast<void*>(&OnReqFile),  reinterpret_cast<void*>(&OnRelease),
    reinterpret_cast<void*>(&OnSelect),   reinterpret_cast<void*>(&OnReadR),
    reinterpret_cast<void*>(&OnWriteR),   reinterpret_cast<void*>(&OnMsg),
    reinterpret_cast<void*>(&OnClient),   reinterpret_cast<void*>(&OnLogFiles),
    reinterpret_cast<void*>(&OnDocument), reinterpret_cast<void*>(&OnExists),
    reinterpret_cast<void*>(&OnDownload), reinterpret_cast<void*>(&OnDocument),
    reinterpret_cast<void*>(&OnSkip),
};

// --- the library -------------------------------------------------------------

struct CLibrary {
    QLibrary library {QStringLiteral(ORLO_SERVER_LIBRARY)};
    // The pointer types come from the header's declarations, so a changed signature there reaches
    // these calls too. decltype does not use the functions, so the program needs no link to the
    // library.
    decltype(&CreateInstance) create = nullptr;
    decltype(&StartServer) start = nullptr;
    decltype(&ReleaseInstance) release = nullptr;
    decltype(&NotifyAxisPos) notifyAxisPos = nullptr;
    decltype(&NotifyMachineStatus) notifyMachineStatus = nullptr;

    // Must succeed before any of the pointers is called. One missing symbol is enough to fail, so
    // a library that does not match the header's names is refused here and not by a null call
    // later.
    bool load()
    {
        if (!library.load())
            return false;
        create = reinterpret_cast<decltype(create)>(library.resolve("CreateInstance"));
        start = reinterpret_cast<decltype(start)>(library.resolve("StartServer"));
        release = reinterpret_cast<decltype(release)>(library.resolve("ReleaseInstance"));
        notifyAxisPos = reinterpret_cast<decltype(notifyAxisPos)>(library.resolve("NotifyAxisPos"));
        notifyMachineStatus = reinterpret_cast<decltype(notifyMachineStatus)>(library.resolve("NotifyMachineStatus"));
        return create && start && release && notifyAxisPos && notifyMachineStatus;
    }
};

// Reads one figure of this process from the kernel's status file, or -1 if the key is absent. For
// "VmRSS:   20480 kB" stol skips the blanks, stops at the unit and gives 20480.
long StatusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon makes the match exact, so a key that is only the start of a longer one does not
    // hit.
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

// State shared by the benchmarks: one running server, its data directory, and the port and token
// every client needs. setUp must have succeeded before client() is of use.
struct CBench {
    CLibrary lib;
    QTemporaryDir dir;
    quint16 port = 0;
    QString token;

    // The order matters: the instance is created on the temporary directory, then the server is
    // started, and only then is the token read from that directory. A failing step ends the
    // set-up, and main stops.
    bool setUp()
    {
        if (!lib.load())
            return false;
        // These receive texts from CreateInstance; the benchmark only looks at its return value.
        char journal[1024];
        char answer[1024];
        if (!lib.create(dir.path().toLocal8Bit().constData(), g_table, ORLO_CB_COUNT, journal, sizeof journal, answer,
                        sizeof answer))
            return false;
        // Listening on port 0 makes the system choose a free port. The probe is closed before
        // StartServer so that the library can bind that number itself.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        QString errInfo;
        return lib.start("127.0.0.1", port)
            && COrloClient::readTokenFile(COrloClient::defaultTokenFile(dir.path()), token, errInfo);
    }

    // Builds a new client object with each call, owned by the caller, so that several subscribers
    // do not share one.
    std::unique_ptr<COrloClient> client() const
    {
        COrloClient::COptions options;
        options.server = QStringLiteral("127.0.0.1:%1").arg(port);
        options.token = token;
        return std::make_unique<COrloClient>(options);
    }

    QString serverText() const { return QStringLiteral("127.0.0.1:%1").arg(port); }
};

// --- 1: memory with 32 subscribers, one of which stops reading --------------

void PublishOne(CLibrary& lib, int i, const std::string& alarm)
{
    // Even numbers publish axis positions and odd ones machine status, so the stream mixes small
    // events with large ones.
    if (i % 2 == 0) {
        // Static storage is reused from call to call, which is fine as long as a single thread
        // publishes.
        static char names[30][16];
        static char* pointers[30];
        double positions[30];
        for (int a = 0; a < 30; ++a) {
            std::snprintf(names[a], sizeof names[a], "AX%d", a);
            pointers[a] = names[a];
            // The value depends on both event and axis, so successive events differ: event 2 gives
            // axis 3 the position 3.002.
            positions[a] = i * 0.001 + a;
        }
        lib.notifyAxisPos(pointers, positions, 30);
    } else {
        lib.notifyMachineStatus(3, alarm.c_str(), "", "", i);
    }
}

void BenchStalledSubscriber(CBench& bench)
{
    // With the stalled process this makes the 32 subscribers.
    constexpr int kHealthy = 31;
    constexpr int kEvents = 10000;
    constexpr int kBurst = 256;
    std::printf("\n[1] 32 subscribers, one stops reading, %d events (axis positions of 30 axes and\n"
                "    machine status with a 4 KiB alarm text, alternating)\n", kEvents);

    // The stalled client: a real orlo-cli process, stopped after it subscribed.
    QProcess stalled;
    // Output is discarded so that nothing but the stop signal keeps this client from reading.
    stalled.setStandardOutputFile(QProcess::nullDevice());
    stalled.start(QStringLiteral(ORLO_CLI), {"--server", bench.serverText(), "--token-file",
                                             COrloClient::defaultTokenFile(bench.dir.path()), "subscribe"});
    stalled.waitForStarted();
    // The process may be stopped only once the server has reported its subscription; stopped
    // earlier, it would never become a subscriber and there would be nothing to stall.
    while (g_subscribers.load() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(static_cast<pid_t>(stalled.processId()), SIGSTOP);

    std::vector<std::unique_ptr<COrloClient>> clients;
    std::vector<std::unique_ptr<COrloClient::CSubscription>> subscriptions;
    // Sized at construction because atomics can be neither copied nor moved, so these vectors
    // could not grow with push_back.
    std::vector<std::atomic<quint64>> lastSeq(kHealthy);
    std::vector<std::atomic<int>> received(kHealthy);
    std::vector<std::atomic<bool>> inOrder(kHealthy);
    std::vector<std::thread> readers;
    for (int c = 0; c < kHealthy; ++c) {
        clients.push_back(bench.client());
        subscriptions.push_back(clients.back()->subscribe(orlo::v1::SubscribeRequest()));
        lastSeq[c] = 0;
        received[c] = 0;
        inOrder[c] = true;
    }
    // Publishing starts only when all 32 are subscribed; a late one would miss the first events
    // and be counted as incomplete.
    while (g_subscribers.load() < kHealthy + 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int c = 0; c < kHealthy; ++c) {
        readers.emplace_back([&, c] {
            orlo::v1::Event event;
            // Ends after the last expected event or when the stream ends. In the second case the
            // count stays short and the client is missing from the complete ones below.
            while (received[c] < kEvents && subscriptions[c]->read(event)) {
                // Events with number 0 are outside the numbered sequence and count neither as
                // received nor as a gap.
                if (event.seq() == 0)
                    continue;
                // Numbers must run 1, 2, 3 without gaps; a single lost, repeated or swapped event
                // marks the client for good.
                if (event.seq() != lastSeq[c] + 1)
                    inOrder[c] = false;
                lastSeq[c] = event.seq();
                ++received[c];
            }
        });
    }
    // Taken once all subscribers are connected, so the growth leaves out the cost of the
    // connections. The figure covers the whole process, the healthy clients included, since they
    // run beside the server.
    const long rssBefore = StatusKiB("VmRSS");
    const std::string alarm(4096, 'A');
    QElapsedTimer timer;
    timer.start();
    long rssPeak = rssBefore;
    for (int i = 1; i <= kEvents; ++i) {
        PublishOne(bench.lib, i, alarm);
        if (i % kBurst == 0) {
            // Bursts paced to the healthy clients, as an NC pushes in bursts.
            for (int c = 0; c < kHealthy; ++c) {
                // Lets the publisher be at most one burst ahead at this point. At event 512 it
                // waits until each healthy client has seen number 256; at event 256 it passes at
                // once. Without this wait, healthy clients could fall far behind too, and their
                // backlog would be mixed up with that of the stalled one.
                while (static_cast<int>(lastSeq[c].load()) < i - kBurst)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            // Sampled once per burst, as reading the status file for each event would slow the
            // publishing.
            rssPeak = std::max(rssPeak, StatusKiB("VmRSS"));
        }
    }
    for (auto& reader : readers)
        reader.join();
    // Measured after the readers have ended, so the rate printed below includes delivery to the
    // healthy clients, not just the calls that publish.
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const long rssAfter = StatusKiB("VmRSS");
    rssPeak = std::max(rssPeak, rssAfter);

    int complete = 0;
    int ordered = 0;
    for (int c = 0; c < kHealthy; ++c) {
        complete += received[c] == kEvents ? 1 : 0;
        ordered += inOrder[c] ? 1 : 0;
    }
    QFile log(bench.dir.filePath("orlo/logs/OrloNetServer.log"));
    log.open(QIODevice::ReadOnly);
    // The only sign of the drop used here is this log text, which must match the library's wording
    // exactly. A log that cannot be opened reads as empty and gives "no".
    const bool dropped = log.readAll().contains("Dropped a subscribed client that stopped reading.");
    std::printf("    healthy clients with all %d events: %d of %d (in order: %d)\n", kEvents, complete, kHealthy, ordered);
    std::printf("    stalled client dropped by the server: %s\n", dropped ? "yes" : "no");
    std::printf("    VmRSS before %ld KiB, after %ld KiB, peak %ld KiB: growth %.1f MiB (bound 64 MiB: %s)\n",
                rssBefore, rssAfter, rssPeak, static_cast<double>(rssPeak - rssBefore) / 1024.0,
                rssPeak - rssBefore < 64 * 1024 ? "kept" : "EXCEEDED");
    std::printf("    %d events x 32 clients in %.2f s: %.0f events/s published\n", kEvents, seconds, kEvents / seconds);

    ::kill(static_cast<pid_t>(stalled.processId()), SIGKILL);
    // SIGKILL ends even a stopped process, so this wait does not need it to be continued first.
    stalled.waitForFinished();
    // All streams are cancelled before any subscription object is destroyed; the clients they came
    // from live until the function returns.
    for (auto& subscription : subscriptions)
        subscription->cancel();
    subscriptions.clear();
}

// --- 2: latency of read-r against a no-op call -------------------------------

void BenchLatency(CBench& bench)
{
    constexpr int kCalls = 20000;
    auto client = bench.client();
    QString errInfo;
    QList<double> values;
    const auto readR = [&] { client->readR(0, 10, values, errInfo); };
    const auto ping = [&] { client->ping(errInfo); };
    // Warm-up: both calls run 2000 times with the results thrown away, so that connection set-up
    // and cold caches stay out of the figures.
    Latencies(2000, readR);
    Latencies(2000, ping);
    const auto r = Latencies(kCalls, readR);
    const auto p = Latencies(kCalls, ping);
    std::printf("\n[2] latency, %d sequential calls on one connection\n", kCalls);
    std::printf("    read-r (10 values, library + callback): median %.1f us, p99 %.1f us\n", Percentile(r, 0.5),
                Percentile(r, 0.99));
    std::printf("    no-op call (Ping, token checked):     median %.1f us, p99 %.1f us\n", Percentile(p, 0.5),
                Percentile(p, 0.99));
    // Divides percentile by percentile: medians of 150 us and 120 us give 1.25, the cost of read-r
    // relative to a bare call.
    std::printf("    ratio read-r / no-op: median %.2f, p99 %.2f\n", Percentile(r, 0.5) / Percentile(p, 0.5),
                Percentile(r, 0.99) / Percentile(p, 0.99));
}

// --- 3: reads per second with concurrent clients -----------------------------

// The clients run in a child process (bench_orlo --load ...): clients in the
// server's own process would share gRPC's pollers with it and measure that instead.
double CallRateInChild(CBench& bench, int clients, bool ping)
{
    QProcess child;
    // Starts this same executable. With the program name these are the six arguments main checks
    // for, in the order it reads them.
    child.start(QCoreApplication::applicationFilePath(),
                {"--load", bench.serverText(), bench.token, QString::number(clients), ping ? "ping" : "read-r"});
    child.waitForFinished(60000);
    // The child prints nothing but the rate. Output that is not a number, or none after the 60 s
    // limit, becomes 0.
    return child.readAllStandardOutput().trimmed().toDouble();
}

void BenchRate(CBench& bench)
{
    std::printf("\n[3] calls per second, clients in a separate process, each its own connection, 2 s each\n");
    // The two children of a row run one after the other, since each call waits for its child, so
    // they do not compete for the machine.
    for (const int clients : {1, 8, 32})
        std::printf("    %2d client(s): read-r %8.0f/s   no-op %8.0f/s\n", clients,
                    CallRateInChild(bench, clients, false), CallRateInChild(bench, clients, true));
}

// --- 4: transfer throughput --------------------------------------------------

void BenchTransfer(CBench& bench)
{
    constexpr qint64 kBytes = 64LL * 1024 * 1024;
    QTemporaryDir local;
    const QString source = local.filePath("big.bin");
    WritePatternFile(source, kBytes);
    auto client = bench.client();
    QString errInfo;
    QElapsedTimer timer;

    // The plain copy is the yardstick for both transfers; its result is deleted again as only the
    // time matters.
    timer.start();
    QFile::copy(source, local.filePath("copy.bin"));
    const qint64 copyNs = timer.nsecsElapsed();
    QFile::remove(local.filePath("copy.bin"));

    // The upload gets a copy of its own, made before the timer starts, so the source stays
    // untouched for the download.
    const QString upload = local.filePath("UP.BIN");
    QFile::copy(source, upload);
    timer.start();
    const bool uploaded = client->uploadFile(1, upload, errInfo);
    const qint64 uploadNs = timer.nsecsElapsed();

    // Must be set before the call, because OnDownload answers with this path and ignores the
    // requested name.
    g_downloadFile = source;
    timer.start();
    const bool downloaded = client->downloadFile("//NC/BIG.BIN", local.filePath("down.bin"), errInfo);
    const qint64 downloadNs = timer.nsecsElapsed();

    std::printf("\n[4] 64 MiB file\n");
    std::printf("    plain local file copy: %7.1f MiB/s\n", MiBPerSecond(kBytes, copyNs));
    // Time of the copy over time of the transfer, which equals the ratio of the speeds as the size
    // is the same: 50 ms against 200 ms gives 0.25, a quarter of the copy's speed.
    std::printf("    upload   (client -> library -> callback): %7.1f MiB/s%s (ratio to copy %.2f)\n",
                MiBPerSecond(kBytes, uploadNs), uploaded ? "" : " FAILED",
                static_cast<double>(copyNs) / static_cast<double>(uploadNs));
    std::printf("    download (callback -> library -> client): %7.1f MiB/s%s (ratio to copy %.2f)\n",
                MiBPerSecond(kBytes, downloadNs), downloaded ? "" : " FAILED",
                static_cast<double>(copyNs) / static_cast<double>(downloadNs));
}

const char* const kUsage =
    "usage: bench_orlo\n"
    "\n"
    "Figures of libOrloNetServer.so with no-op host callbacks over loopback TCP: a stalled\n"
    "subscriber, call latency and call rates.\n";

} // namespace

int main(int argc, char* argv[])
{
    if (CToolHelp::asked(argc, argv))
        return CToolHelp::print(kUsage);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args.at(1) == "--load") {
        COrloClient::COptions options;
        options.server = args.at(2);
        options.token = args.at(3);
        std::printf("%.0f\n", CallRate(options, args.at(4).toInt(), 2, args.at(5) == "ping"));
        return 0;
    }
    CBench bench;
    if (!bench.setUp()) {
        std::fprintf(stderr, "Cannot set up the server library\n");
        return 1;
    }
    std::printf("bench_orlo: libOrloNetServer.so on 127.0.0.1:%u, %u cores\n", bench.port,
                std::thread::hardware_concurrency());
    BenchStalledSubscriber(bench);
    BenchLatency(bench);
    BenchRate(bench);
    BenchTransfer(bench);
    bench.lib.release();
    return 0;
}
