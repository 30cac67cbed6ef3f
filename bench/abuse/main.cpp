// bench_abuse [--seconds S] [--only ITEM] [--setting KEY=VALUE ...]: every attack on the metrology link
// that an outside party can make, each bounded in count and in time (S
// seconds, default 8), against the real gleanix-host with the real server
// library on loopback, under the descriptor limit of a desktop session
// (1024), while a well-behaved client calls read-r back to back.
//
// For each attack it prints its size, the well-behaved client's calls/s and
// p99 against its own quiet figures of the same run, its failed calls, the
// slowest round trip of the operator screen (gleanix-ctl show), the host's
// RSS and open descriptors before, at the peak and after, how long they took
// to come back, and what the attack made the host store or log wrongly.
// Goals: no failed call, p99 at most 10 times the quiet one, the screen under
// 100 ms, RSS under 300 MiB and back within 20 % and the descriptors back to
// their count within a minute, nothing stored or logged wrongly.
#include "Attacks.h"
#include "BenchFigures.h"
#include "BenchHost.h"
#include "OrloLoad.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr rlim_t kHostFileLimit = 1024;
constexpr int kQuietMs = 3000;
constexpr int kRecoverySeconds = 60;
constexpr int kPanelEveryMs = 250;

struct CRow {
    CAttackOutcome outcome;
    COrloLoadFigures calls;
    double panelMaxMs = 0;
    CProcessFigures before;
    CProcessFigures peak;
    CProcessFigures after;
    double backSeconds = -1; // -1: not back within the recovery time
};

// Samples the host's RSS and descriptors while an attack runs, and the operator screen's round trip.
class CWatch final {
public:
    CWatch(CHostFixture& host, qint64 pid)
        : m_host(host)
        , m_pid(pid)
        , m_sampler([this] { sample(); })
        , m_panel([this] { panel(); })
    {
    }
    ~CWatch()
    {
        m_quit = true;
        m_sampler.join();
        m_panel.join();
    }
    CProcessFigures peak()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_peak;
    }
    double panelMaxMs() const { return m_panelMaxMs; }

private:
    void sample()
    {
        while (!m_quit) {
            const CProcessFigures now = ProcessFigures(m_pid);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_peak.rssMiB = std::max(m_peak.rssMiB, now.rssMiB);
                m_peak.openFiles = std::max(m_peak.openFiles, now.openFiles);
                m_peak.threads = std::max(m_peak.threads, now.threads);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    void panel()
    {
        while (!m_quit) {
            QElapsedTimer timer;
            timer.start();
            QJsonObject answer;
            QString errInfo;
            const bool ok = m_host.ctl({QStringLiteral("show")}, answer, errInfo);
            const double ms = ok ? static_cast<double>(timer.nsecsElapsed()) / 1e6 : 1e9;
            m_panelMaxMs = std::max(m_panelMaxMs.load(), ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(kPanelEveryMs));
        }
    }

    CHostFixture& m_host;
    const qint64 m_pid;
    std::mutex m_mutex;
    CProcessFigures m_peak;
    std::atomic<double> m_panelMaxMs {0};
    std::atomic<bool> m_quit {false};
    std::thread m_sampler;
    std::thread m_panel;
};

// Waits until the host's RSS is within 20 % of before and its descriptors back to their count.
double WaitForRecovery(qint64 pid, const CProcessFigures& before, CProcessFigures& after)
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        after = ProcessFigures(pid);
        if (after.rssMiB <= before.rssMiB * 1.2 && after.openFiles <= before.openFiles)
            return static_cast<double>(timer.elapsed()) / 1000.0;
        if (timer.elapsed() > kRecoverySeconds * 1000)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

CRow RunAttack(CBenchHost& chain, COrloLoad& client, const CAttack& attack, int seconds)
{
    CRow row;
    const qint64 pid = chain.hostPid();
    row.before = ProcessFigures(pid);
    std::atomic<bool> stop {false};
    CAttackTarget target;
    target.host = &chain.host();
    target.port = chain.port();
    target.token = chain.options().token;
    target.until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    target.stop = &stop;
    {
        CWatch watch(chain.host(), pid);
        client.reset();
        std::thread attacker([&] { row.outcome = attack.run(target); });
        client.run(seconds * 1000);
        // Its time is over: an attack still busy with one step stops after it.
        stop = true;
        attacker.join();
        row.calls = client.figures();
        row.peak = watch.peak();
        row.panelMaxMs = watch.panelMaxMs();
    }
    row.backSeconds = WaitForRecovery(pid, row.before, row.after);
    return row;
}

bool Meets(const CRow& row, const COrloLoadFigures& quiet)
{
    return row.calls.failed() == 0 && row.calls.p99 <= 10 * quiet.p99 && row.panelMaxMs < 100
        && row.peak.rssMiB < 300 && row.backSeconds >= 0 && row.outcome.wrong.isEmpty();
}

void PrintRow(const CAttack& attack, const CRow& row, const COrloLoadFigures& quiet)
{
    std::printf("| %s | %s | %s | %.0f (%.2f) | %.2f (%.1f×) | %s | %.0f | %.0f / %.0f / %.0f | %d / %d / %d | %d / %d / %d "
                "| %s | %s | %s |\n",
                attack.item, attack.name, qPrintable(row.outcome.size), row.calls.callsPerSecond,
                row.calls.callsPerSecond / quiet.callsPerSecond, row.calls.p99 / 1000, row.calls.p99 / quiet.p99,
                qPrintable(row.calls.failureText()), row.panelMaxMs, row.before.rssMiB, row.peak.rssMiB,
                row.after.rssMiB, row.before.openFiles, row.peak.openFiles, row.after.openFiles, row.before.threads,
                row.peak.threads, row.after.threads,
                row.backSeconds < 0 ? "no" : qPrintable(QStringLiteral("%1 s").arg(row.backSeconds, 0, 'f', 1)),
                row.outcome.wrong.isEmpty() ? "nothing" : qPrintable(row.outcome.wrong.join(QStringLiteral("; "))),
                Meets(row, quiet) ? "yes" : "no");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Every attack on the metrology link, bounded, beside a well-behaved client"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("How long each attack runs (8, 1 to 60)."),
                      QStringLiteral("S"), QStringLiteral("8")});
    parser.addOption({QStringLiteral("only"), QStringLiteral("Run only the attacks of this item number."),
                      QStringLiteral("ITEM")});
    parser.addOption({QStringLiteral("setting"),
                      QStringLiteral("A line key=value for the server's OrloNetServer.ini (may be repeated)."),
                      QStringLiteral("KEY=VALUE")});
    parser.process(app);
    const int seconds = parser.value(QStringLiteral("seconds")).toInt();
    const QString only = parser.value(QStringLiteral("only"));
    if (seconds < 1 || seconds > 60) {
        std::fprintf(stderr, "bench_abuse: seconds 1..60\n");
        return 2;
    }

    CBenchHost::setDefaultEnvironment(GLEANIX_BUILD_TREE, GLEANIX_SOURCE_TREE);
    CBenchHost chain;
    QString errInfo;
    // The host gets the limit of a desktop session; this process keeps its own for the attackers.
    rlimit saved {};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(kHostFileLimit, saved.rlim_max);
    setrlimit(RLIMIT_NOFILE, &low);
    QByteArray settings = "[OrloNetServer]\n";
    for (const QString& line : parser.values(QStringLiteral("setting")))
        settings += line.toUtf8() + "\n";
    const bool started = chain.setUp(errInfo, settings);
    setrlimit(RLIMIT_NOFILE, &saved);
    if (!started) {
        std::fprintf(stderr, "Cannot start gleanix-host with the server: %s\n", qPrintable(errInfo));
        return 1;
    }
    std::printf("bench_abuse: host (pid %lld) on 127.0.0.1:%u, descriptor limit %llu, %d s per attack, %u cores\n",
                static_cast<long long>(chain.hostPid()), chain.port(),
                static_cast<unsigned long long>(low.rlim_cur), seconds, std::thread::hardware_concurrency());
    PrintMachineLoad("at start");

    COrloLoad client(chain.options(), 1, COrloLoad::readR());
    client.run(1000); // warm-up
    client.reset();
    client.run(kQuietMs);
    const COrloLoadFigures quiet = client.figures();
    std::printf("well-behaved client quiet: read-r %.0f calls/s, p99 %.2f ms, failed: %s\n\n", quiet.callsPerSecond,
                quiet.p99 / 1000, qPrintable(quiet.failureText()));
    std::printf("| item | attack | size | read-r /s (× quiet) | p99 ms (× quiet) | failed | screen max ms | "
                "RSS MiB before / peak / after | descriptors before / peak / after | threads before / peak / after | back | "
                "stored or logged wrongly | goals met |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    int met = 0;
    int run = 0;
    for (const CAttack& attack : AllAttacks()) {
        if (!only.isEmpty() && only != QLatin1String(attack.item))
            continue;
        const CRow row = RunAttack(chain, client, attack, seconds);
        PrintRow(attack, row, quiet);
        ++run;
        met += Meets(row, quiet) ? 1 : 0;
    }
    std::printf("\ngoals met by %d of %d attacks\n", met, run);
    PrintMachineLoad("at end");
    if (!chain.tearDown(errInfo)) {
        std::fprintf(stderr, "gleanix-host did not stop cleanly: %s\n", qPrintable(errInfo));
        return 1;
    }
    return 0;
}
