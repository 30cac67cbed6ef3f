// bench_soak [--clients N] [--minutes T] [--subscribers S] [--history-events E]: the
// whole chain under a bounded load on loopback. N clients (default 100), each on its own
// connection, call back to back for T minutes (default 10), mixing write-r and
// read-r of their own R parameter (the value read back must be the one written),
// machine-config and exists, while S subscribers (default 10) take every event
// and the virtual NC moves an axis, raises and clears an alarm and runs a
// program. Every tenth of the time the same clients call the floor
// (orlo-floor-server) instead, so that both see the same load.
//
// --history-events E sets how many events the server keeps for resuming.
//
// It prints calls/s, latency median/p99/max and refusals and errors by kind
// against the floor, the events each subscriber saw (no gap, in order, all the
// same), the lag of the host's GUI thread, and the host's RSS, threads and open
// files at start, after the first turn, at the peak and at the end, and the
// RSS, threads and events published every half minute.
#include "BenchFigures.h"
#include "BenchHost.h"
#include "OrloLoad.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <grpcpp/support/status_code_enum.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kSliceMs = 9000;      // the chain's turn
constexpr int kFloorSliceMs = 1000; // the floor's turn
constexpr int kNcTickMs = 100;
constexpr int kTimelineSeconds = 30;
const QString kProgram = QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/SOAK.MPF");

// R parameters a client owns: the NC has 100, so clients from 100 on read
// R0..R9 instead of writing.
constexpr int kOwnedRParameters = 100;

struct CSubscriberFigures {
    long events = 0;
    long gaps = 0;
    long outOfOrder = 0;
    quint64 lastSeq = 0;
    bool hello = false;
    QString end;
};

// One subscriber: every event until cancelled.
class CSubscriber final {
public:
    explicit CSubscriber(const COrloClient::COptions& options)
        : m_client(options)
        , m_subscription(m_client.subscribe(orlo::v1::SubscribeRequest()))
        , m_thread([this] { read(); })
    {
    }
    ~CSubscriber() { stop(); }

    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_subscription->cancel();
        m_thread.join();
    }
    const CSubscriberFigures& figures() const { return m_figures; }
    // The sequence number of the newest event seen, while it reads.
    quint64 latestSeq() const { return m_latestSeq.load(std::memory_order_relaxed); }

private:
    void read()
    {
        orlo::v1::Event event;
        while (m_subscription->read(event)) {
            if (event.has_hello()) {
                m_figures.hello = true;
            } else if (event.has_gap()) {
                ++m_figures.gaps;
            } else {
                m_figures.outOfOrder += event.seq() <= m_figures.lastSeq ? 1 : 0;
                m_figures.lastSeq = event.seq();
                m_latestSeq.store(event.seq(), std::memory_order_relaxed);
                ++m_figures.events;
            }
        }
        QString errInfo;
        if (!m_subscription->finish(errInfo))
            m_figures.end = errInfo;
    }

    COrloClient m_client;
    std::unique_ptr<COrloClient::CSubscription> m_subscription;
    CSubscriberFigures m_figures;
    std::atomic<quint64> m_latestSeq {0};
    std::thread m_thread;
};

// The machine's side of the soak: an axis moving, an alarm coming and going,
// a program started and ended, through the host's control socket.
class CNcActivity final {
public:
    explicit CNcActivity(CHostFixture& host)
        : m_host(host)
        , m_thread([this] { run(); })
    {
    }
    ~CNcActivity()
    {
        m_quit = true;
        m_thread.join();
    }
    long commands() const { return m_commands; }
    long failed() const { return m_failed; }

private:
    void command(const QStringList& args)
    {
        QJsonObject answer;
        QString errInfo;
        ++m_commands;
        m_failed += m_host.ctl(args, answer, errInfo) ? 0 : 1;
    }
    void run()
    {
        for (long tick = 0; !m_quit; ++tick) {
            command({"nc", "move", "X", QString::number(static_cast<double>(tick % 200) * 0.5)});
            if (tick % 20 == 0)
                command({"nc", "alarm", "come", "700", "Soak alarm"});
            if (tick % 20 == 10)
                command({"nc", "alarm", "go", "700"});
            if (tick % 50 == 0)
                command({"nc", "program", "start"});
            if (tick % 50 == 30)
                command({"nc", "program", "end"});
            std::this_thread::sleep_for(std::chrono::milliseconds(kNcTickMs));
        }
    }

    CHostFixture& m_host;
    std::atomic<bool> m_quit {false};
    std::atomic<long> m_commands {0};
    std::atomic<long> m_failed {0};
    std::thread m_thread;
};

// The host's process figures, sampled once a second: at start, peak and end.
class CProcessWatch final {
public:
    explicit CProcessWatch(qint64 pid)
        : m_pid(pid)
        , m_start(ProcessFigures(pid))
        , m_peak(m_start)
        , m_thread([this] { run(); })
    {
    }
    ~CProcessWatch() { stop(); }
    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_quit = true;
        m_thread.join();
        m_end = ProcessFigures(m_pid);
    }
    // The figures once the load has warmed up (after the first turn).
    void markWarm() { m_warm = ProcessFigures(m_pid); }
    // How many events have been published so far, for the timeline: the server keeps the
    // newest of them for resuming, so its memory grows until that history is full.
    void followEvents(std::function<quint64()> published)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_published = std::move(published);
    }
    void print() const
    {
        std::printf("    %-6s %10s %8s %11s\n", "", "RSS MiB", "threads", "open files");
        for (const auto& [name, f] : {std::pair<const char*, CProcessFigures>("start", m_start), {"warm", m_warm},
                                      {"peak", m_peak}, {"end", m_end}})
            std::printf("    %-6s %10.1f %8d %11d\n", name, f.rssMiB, f.threads, f.openFiles);
        // Flat or still growing: one sample per half minute shows the shape.
        std::printf("    RSS MiB / threads / events published, every %d s:", kTimelineSeconds);
        for (const auto& [f, published] : m_timeline)
            std::printf(" %.1f/%d/%llu", f.rssMiB, f.threads, static_cast<unsigned long long>(published));
        std::printf("\n");
    }

private:
    void run()
    {
        while (!m_quit) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const CProcessFigures now = ProcessFigures(m_pid);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (++m_seconds % kTimelineSeconds == 0)
                m_timeline.emplace_back(now, m_published ? m_published() : 0);
            m_peak.rssMiB = std::max(m_peak.rssMiB, now.rssMiB);
            m_peak.threads = std::max(m_peak.threads, now.threads);
            m_peak.openFiles = std::max(m_peak.openFiles, now.openFiles);
        }
    }

    qint64 m_pid;
    CProcessFigures m_start;
    CProcessFigures m_warm;
    CProcessFigures m_peak;
    CProcessFigures m_end;
    std::vector<std::pair<CProcessFigures, quint64>> m_timeline;
    std::function<quint64()> m_published;
    int m_seconds = 0;
    std::mutex m_mutex;
    std::atomic<bool> m_quit {false};
    std::thread m_thread;
};

QString Wrong(const QString& what)
{
    return QLatin1String(COrloLoad::WrongAnswer) + QStringLiteral(": ") + what;
}

// The mix of one client: write-r of its own R parameter, read-r of it (the value
// must be the last one written), machine-config, exists.
COrloLoad::Call Mix()
{
    return [](int client, COrloClient& connection, QString& errInfo) {
        thread_local long turn = 0;
        thread_local bool written = false; // once a write went through, reads must give it back
        thread_local double lastWritten = 0;
        const long step = turn++;
        QList<double> values;
        const bool owner = client < kOwnedRParameters;
        switch (step % 4) {
        case 0:
            if (!owner)
                return connection.readR(0, 10, values, errInfo);
            if (!connection.writeR(client, {static_cast<double>(step)}, errInfo))
                return false;
            written = true;
            lastWritten = static_cast<double>(step);
            return true;
        case 1:
            if (!owner)
                return connection.readR(0, 10, values, errInfo);
            if (!connection.readR(client, 1, values, errInfo))
                return false;
            if (!written || values == QList<double> {lastWritten})
                return true;
            errInfo = Wrong(QStringLiteral("R%1 read back other than written").arg(client));
            return false;
        case 2: {
            QString document;
            if (!connection.machineConfiguration(document, errInfo))
                return false;
            if (document.startsWith(QLatin1String("<?xml")))
                return true;
            errInfo = Wrong(QStringLiteral("the machine configuration is no XML document"));
            return false;
        }
        default: {
            bool exists = false;
            if (!connection.checkFileExists(kProgram, exists, errInfo))
                return false;
            if (exists)
                return true;
            errInfo = Wrong(QStringLiteral("%1 said missing").arg(kProgram));
            return false;
        }
        }
    };
}

void PrintCalls(const char* name, const COrloLoadFigures& f)
{
    std::printf("    %-34s %10.0f %9.2f %9.2f %9.2f   failed: %s\n", name, f.callsPerSecond, f.median / 1000,
                f.p99 / 1000, f.max / 1000, qPrintable(f.failureText()));
}

void PrintSubscribers(const std::vector<std::unique_ptr<CSubscriber>>& subscribers)
{
    long least = -1;
    long most = 0;
    long gaps = 0;
    long outOfOrder = 0;
    int withoutHello = 0;
    int endedBadly = 0;
    QString lastEnd;
    for (const auto& subscriber : subscribers) {
        const CSubscriberFigures& f = subscriber->figures();
        least = least < 0 ? f.events : std::min(least, f.events);
        most = std::max(most, f.events);
        gaps += f.gaps;
        outOfOrder += f.outOfOrder;
        withoutHello += f.hello ? 0 : 1;
        if (!f.end.isEmpty()) {
            ++endedBadly;
            lastEnd = f.end;
        }
    }
    std::printf("\nsubscribers: %zu, events seen least %ld, most %ld (%s); gaps %ld, out of order %ld, "
                "without hello %d, ended with an error %d%s%s\n",
                subscribers.size(), least, most, least == most ? "every subscriber saw every event" : "NOT ALL THE SAME",
                gaps, outOfOrder, withoutHello, endedBadly, lastEnd.isEmpty() ? "" : ": ", qPrintable(lastEnd));
}

bool UploadProgram(const COrloClient::COptions& options, QString& errInfo)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("SOAK.MPF"));
    QFile program(file);
    if (!program.open(QIODevice::WriteOnly) || program.write("G0 X10\nG1 X20 F100\nM30\n") < 0) {
        errInfo = QStringLiteral("Cannot write %1").arg(file);
        return false;
    }
    program.close();
    COrloClient client(options);
    return client.uploadFile(1, file, errInfo) && client.selectProgram(kProgram, errInfo);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Bounded soak of the metrology link through the whole chain"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("clients"), QStringLiteral("Clients calling back to back (100)."),
                      QStringLiteral("N"), QStringLiteral("100")});
    parser.addOption({QStringLiteral("minutes"), QStringLiteral("How long (10; fractions allowed)."),
                      QStringLiteral("T"), QStringLiteral("10")});
    parser.addOption({QStringLiteral("subscribers"), QStringLiteral("Subscribers (10)."), QStringLiteral("S"),
                      QStringLiteral("10")});
    parser.addOption({QStringLiteral("history-events"),
                      QStringLiteral("Events the server keeps for resuming (its default, 4096, when not given)."),
                      QStringLiteral("E")});
    parser.process(app);
    const int clients = parser.value(QStringLiteral("clients")).toInt();
    const double minutes = parser.value(QStringLiteral("minutes")).toDouble();
    const int subscriberCount = parser.value(QStringLiteral("subscribers")).toInt();
    if (clients < 1 || clients > 1000 || minutes <= 0 || minutes > 120 || subscriberCount < 0 || subscriberCount > 100) {
        std::fprintf(stderr, "bench_soak: clients 1..1000, minutes > 0 up to 120, subscribers 0..100\n");
        return 2;
    }

    CBenchHost::setDefaultEnvironment(GLEANIX_BUILD_TREE, GLEANIX_SOURCE_TREE);
    CBenchHost chain;
    QString errInfo;
    const QString historyEvents = parser.value(QStringLiteral("history-events"));
    const QByteArray serverSettings =
        historyEvents.isEmpty() ? QByteArray() : "[OrloNetServer]\nhistory_events=" + historyEvents.toUtf8() + "\n";
    if (!chain.setUp(errInfo, serverSettings) || !UploadProgram(chain.options(), errInfo)) {
        std::fprintf(stderr, "Cannot start gleanix-host with the server: %s\n", qPrintable(errInfo));
        return 1;
    }
    std::printf("bench_soak: %d clients, %d subscribers, %.2f min on 127.0.0.1:%u, %u cores\n", clients,
                subscriberCount, minutes, chain.port(), std::thread::hardware_concurrency());
    PrintMachineLoad("at start");

    CProcessWatch watch(chain.hostPid());
    std::vector<std::unique_ptr<CSubscriber>> subscribers;
    for (int s = 0; s < subscriberCount; ++s)
        subscribers.push_back(std::make_unique<CSubscriber>(chain.options()));
    if (!subscribers.empty())
        watch.followEvents([first = subscribers.front().get()] { return first->latestSeq(); });
    COrloLoad load(chain.options(), clients, Mix());
    COrloLoad floor(chain.floorOptions(), clients, COrloLoad::readR());
    long ncCommands = 0;
    long ncFailed = 0;
    QJsonObject lag;
    {
        CNcActivity nc(chain.host());
        RunInTurns({&load, &floor}, 1, 1000); // warm-up
        load.reset();
        floor.reset();
        chain.lag(true);
        QElapsedTimer timer;
        timer.start();
        const qint64 totalMs = static_cast<qint64>(minutes * 60000);
        for (int turn = 0; timer.elapsed() < totalMs; ++turn) {
            const qint64 left = totalMs - timer.elapsed();
            load.run(static_cast<int>(std::min<qint64>(kSliceMs, std::max<qint64>(left * 9 / 10, 100))));
            floor.run(static_cast<int>(std::min<qint64>(kFloorSliceMs, std::max<qint64>(left / 10, 100))));
            if (turn == 0)
                watch.markWarm();
        }
        lag = chain.lag(false);
        ncCommands = nc.commands();
        ncFailed = nc.failed();
    }
    // The last events reach every subscriber before the streams end.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (auto& subscriber : subscribers)
        subscriber->stop();
    watch.stop();

    const COrloLoadFigures c = load.figures();
    const COrloLoadFigures f = floor.figures();
    std::printf("\ncalls (each client on its own connection, back to back):\n");
    std::printf("    %-34s %10s %9s %9s %9s\n", "", "calls/s", "median ms", "p99 ms", "max ms");
    PrintCalls("whole chain, mix of four requests", c);
    PrintCalls("floor, read-r", f);
    std::printf("    ratio to the floor: calls/s %.2f, median %.2f, p99 %.2f, max %.2f\n",
                c.callsPerSecond / f.callsPerSecond, c.median / f.median, c.p99 / f.p99, c.max / f.max);
    const int refused = static_cast<int>(grpc::StatusCode::RESOURCE_EXHAUSTED);
    std::printf("    refused (RESOURCE_EXHAUSTED): %ld\n", c.failures.count(refused) ? c.failures.at(refused) : 0L);
    PrintSubscribers(subscribers);
    std::printf("NC activity: %ld commands, %ld failed\n", ncCommands, ncFailed);
    std::printf("GUI thread lag (10 ms timer, event posted from another thread): %s\n", qPrintable(LagText(lag)));
    std::printf("\nthe host's process:\n");
    watch.print();
    PrintMachineLoad("at end");
    if (!chain.tearDown(errInfo)) {
        std::fprintf(stderr, "gleanix-host did not stop cleanly: %s\n", qPrintable(errInfo));
        return 1;
    }
    return 0;
}
