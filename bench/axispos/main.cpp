// Time from an axis move in the virtual NC to a subscribed client receiving the positions, through
// the axis position monitor, the real server library and its client, against the update rate of
// the position subscription. Two cases: the move comes right after the previous push (the
// subscription may hold it back for up to one update period) and after an idle period longer
// than the update rate.

#include "ToolHelp.h"
#include "NetServerBinding.h"
#include "OrloClient.h"
#include "api/SiemensAPIOperate.h"
#include "api/SiemensAxisPosMonitor.h"

#include <SlCapData.h>
#include <VirtualNc.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// With 40 samples per case the 95th percentile is the second largest value, so a single outlier
// shows in the maximum but not in it.
constexpr int MovesPerCase = 40;
constexpr int WaitTimeoutMs = 5000;

// Both are written by the reader thread and read by the main thread. A lastReceivedNs of 0 means
// that no positions have arrived yet.
std::atomic<double> lastX{0.0};
std::atomic<long long> lastReceivedNs{0};

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Runs on its own thread until read() returns false, which main brings about by cancelling the
// subscription. An event without positions still sets subscribed, as it proves that the stream is
// open.
void readPushes(COrloClient::CSubscription* subscription, std::atomic<bool>* subscribed)
{
    orlo::v1::Event event;
    while (subscription->read(event)) {
        subscribed->store(true);
        if (!event.has_axis_positions() || event.axis_positions().axes_size() == 0)
            continue;
        // Time first: whoever sees the new position also sees its time.
        lastReceivedNs.store(nowNs());
        lastX.store(event.axis_positions().axes(0).position());
    }
}

// main never enters app.exec(), so this loop is what delivers the main thread's Qt events while it
// waits. The condition is tested before the deadline; one that already holds returns true without
// processing events.
bool waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(WaitTimeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// With 0 ms the deadline has expired at once, so the next move directly follows the push that
// ended the previous wait.
void idle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

struct SFigures {
    double medianMs = 0;
    double p95Ms = 0;
    double maxMs = 0;
};

// Takes a copy because it sorts. The vector must not be empty: at() would throw.
SFigures figuresOf(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    SFigures f;
    // For 40 samples this is index 20, the upper of the two middle values, not their mean.
    f.medianMs = ms.at(ms.size() / 2);
    // 40 * 95 / 100 gives index 38, the 39th of 40 sorted values.
    f.p95Ms = ms.at(std::min(ms.size() - 1, ms.size() * 95 / 100));
    f.maxMs = ms.back();
    return f;
}

// One move of X per round; idleMs before each move. Returns the latencies in milliseconds.
bool measure(int idleMs, double& nextX, std::vector<double>& latencies)
{
    for (int i = 0; i < MovesPerCase; ++i) {
        idle(idleMs);
        // nextX carries on from one case into the next (1 to 40, then 41 to 80), so a push of an
        // earlier position cannot match the new target. Whole numbers are exact in a double, which
        // lets the wait below compare with ==.
        nextX += 1.0;
        const double target = nextX;
        // Taken before the move, so the time spent in setAxisPosition counts as latency.
        const long long start = nowNs();
        if (CVirtualNc::instance()->setAxisPosition(0, target) != 0)
            return false;
        if (!waitUntil([target] { return lastX.load() == target; }))
            return false;
        // The end time is the reader thread's stamp, so the polling interval of waitUntil is not
        // added to it.
        latencies.push_back(double(lastReceivedNs.load() - start) / 1e6);
    }
    return true;
}

quint16 freePort()
{
    // Port 0 lets the system choose. The probe's destructor closes the socket on return, which
    // frees the number for the server.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

int fail(const char* what)
{
    std::fprintf(stderr, "axispos bench: %s\n", what);
    return 1;
}

const char* const kUsage =
    "usage: bench_axispos\n"
    "\n"
    "Time from an axis move in the virtual NC to a subscribed client receiving the\n"
    "positions, against the update rate of the position subscription.\n";

} // namespace

int main(int argc, char** argv)
{
    if (CToolHelp::asked(argc, argv))
        return CToolHelp::print(kUsage);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QString errInfo;
    if (!CVirtualNc::initInstance(dir.filePath(QStringLiteral("install")),
                                  QStringLiteral(GLEANIX_MACHINE_MODEL), errInfo))
        return fail("the virtual NC did not start");

    const QString library = dir.filePath(QStringLiteral("libOrloNetServer.so"));
    if (!QFile::copy(QStringLiteral(ORLO_SERVER_LIBRARY), library))
        return fail("cannot copy the server library");
    InitNetServer(dir.path());
    const quint16 port = freePort();
    if (!StartNetServer(true, QStringLiteral("127.0.0.1"), port))
        return fail("the server library did not start");

    COrloClient::COptions options;
    options.server = QStringLiteral("127.0.0.1:%1").arg(port);
    // The directory is new and main writes no token into it, so the file has to come from the
    // calls above; this read must stay after them.
    if (!COrloClient::readTokenFile(COrloClient::defaultTokenFile(dir.path()), options.token,
                                    errInfo))
        return fail("no access token");
    COrloClient client(options);
    std::unique_ptr<COrloClient::CSubscription> subscription =
        client.subscribe(orlo::v1::SubscribeRequest());
    std::atomic<bool> subscribed{false};
    std::thread reader(readPushes, subscription.get(), &subscribed);
    if (!waitUntil([&] { return subscribed.load(); }))
        return fail("the subscription did not start");

    int rc = 0;
    {
        // The monitor holds a pointer to api, so api is declared first and destroyed last. The
        // block ends both before the server and the virtual NC are shut down.
        CSiemensAPIOperate api;
        CSiemensAxisPosMonitor monitor(&api, false);
        monitor.start();
        // Lets the first push with positions pass before measuring starts.
        if (!waitUntil([] { return lastReceivedNs.load() != 0; }))
            return fail("no push at start");

        const int rate = int(SlCapData::standardUpdateRate());
        double nextX = 0.0;
        std::vector<double> backToBack;
        std::vector<double> afterIdle;
        if (!measure(0, nextX, backToBack) || !measure(2 * rate, nextX, afterIdle)) {
            // Sets rc instead of returning, so that the shutdown below still runs.
            rc = fail("a push did not arrive");
        } else {
            std::printf("axis move -> client receives positions (%d moves per case)\n",
                        MovesPerCase);
            std::printf("update rate of the subscription: %d ms\n", rate);
            const std::pair<const char*, std::vector<double>> rows[] = {
                {"right after the previous push", backToBack},
                {"after an idle period of 2 x rate", afterIdle}};
            for (const auto& row : rows) {
                const SFigures f = figuresOf(row.second);
                std::printf("%-34s median %7.2f ms  p95 %7.2f ms  max %7.2f ms  "
                            "median/rate %.2f\n",
                            row.first, f.medianMs, f.p95Ms, f.maxMs, f.medianMs / rate);
            }
        }
    }
    // Cancelling ends the reader's blocking read(); without it join() would not return. The
    // subscription must outlive the join, as the reader uses a raw pointer to it.
    subscription->cancel();
    reader.join();
    StopNetServer();
    CVirtualNc::resetInstance();
    return rc;
}
