// bench_fleet: many machines publish to one real mosquitto; one fleet
// subscriber reads them all over MQTT while one gRPC subscription per machine
// reads the same events, in the same run. Each machine is this program in
// host mode (--host): the server library loaded as the plug-in loads it, its
// axis positions changed on the parent's command ("NC change"). The changed
// X value is the event's number, by which both subscribers time it.
#include "ToolHelp.h"
#include "BenchFigures.h"
#include "MqttSubscriber.h"
#include "OrloClient.h"
#include "OrloNetServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHosts = 20;
// Each host gets the numbers 1 to 500 in turn, one per round, so the offered load lasts 500 x 4 ms
// = 2 s.
constexpr int kEventsPerHost = 500;
constexpr auto kRoundInterval = std::chrono::milliseconds(4); // 20 hosts: 5000 events/s offered
constexpr auto kDrainTime = std::chrono::seconds(3);
// A stalled broker (SIGSTOP): connections stay up, nothing is read. With a
// small queue the publishers must drop, and say so.
constexpr auto kStall = std::chrono::milliseconds(1000);
constexpr int kStallQueueEvents = 100;

// Port 0 lets the system choose. The probe closes on return, which leaves the port for the process
// that is to listen on it; nothing reserves it in between.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// --- host mode: one machine ---------------------------------------------------

int RunHost(const QString& appDir, quint16 port)
{
    QLibrary library {QStringLiteral(ORLO_SERVER_LIBRARY)};
    if (!library.load())
        return 1;
    auto create = reinterpret_cast<decltype(&CreateInstance)>(library.resolve("CreateInstance"));
    auto start = reinterpret_cast<decltype(&StartServer)>(library.resolve("StartServer"));
    auto release = reinterpret_cast<decltype(&ReleaseInstance)>(library.resolve("ReleaseInstance"));
    auto notifyAxisPos = reinterpret_cast<decltype(&NotifyAxisPos)>(library.resolve("NotifyAxisPos"));
    // Every callback slot is null: the host has no CNC side, and axis changes enter only through
    // notifyAxisPos below.
    void* callbacks[ORLO_CB_COUNT] = {};
    char journal[1024];
    char answer[1024];
    if (!create || !start || !release || !notifyAxisPos
        || !create(appDir.toLocal8Bit().constData(), callbacks, ORLO_CB_COUNT, journal, sizeof journal, answer, sizeof answer)
        || !start("127.0.0.1", port))
        return 1;
    // startHosts() waits for this word. Standard output is a pipe here and therefore buffered, so
    // without the flush the parent would run into its timeout.
    std::printf("ready\n");
    std::fflush(stdout);
    // Writable arrays, because a string literal does not convert to the char* that the names array
    // holds.
    char x[] = "X";
    char y[] = "Y";
    char* names[] = {x, y};
    std::string line;
    // One line is one axis change. The loop ends when the parent closes the write channel, and
    // only then is the server released. A line that does not start with a number makes std::stod
    // throw.
    while (std::getline(std::cin, line)) {
        double positions[] = {std::stod(line), 0.0};
        notifyAxisPos(names, positions, 2);
    }
    release();
    return 0;
}

// --- the run ------------------------------------------------------------------

struct CArrivals {
    std::mutex mutex;
    std::vector<double> latenciesMs; // guarded by mutex
    long received = 0;               // guarded by mutex; distinct events
    long duplicates = 0;             // guarded by mutex
    // Indexed by host and by number - 1, as the sent times are: event 1 of host 0 is seen[0][0].
    std::vector<std::vector<bool>> seen = std::vector<std::vector<bool>>(kHosts, std::vector<bool>(kEventsPerHost)); // guarded by mutex
    long queueDropped = 0;           // guarded by mutex; counted by the publishers' gap notices
    Clock::time_point last;          // guarded by mutex

    // Books one event for a transport. Only the first arrival of a number counts towards the
    // latencies, the received total and the time of the last arrival; a repeat, which QoS 1
    // permits, only raises the duplicates. The caller must not hold the mutex, as it is locked
    // here and is not recursive.
    void arrived(const std::vector<std::vector<Clock::time_point>>& sent, int host, int number)
    {
        // Taken before the lock, so that waiting for the mutex does not count as latency.
        const Clock::time_point now = Clock::now();
        // Numbers start at 1, so a position of 0, such as an axis not yet moved or a field missing
        // from the JSON, is dropped here and never indexes the tables.
        if (host < 0 || host >= kHosts || number < 1 || number > kEventsPerHost)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        if (seen[host][number - 1]) {
            ++duplicates;
            return;
        }
        seen[host][number - 1] = true;
        latenciesMs.push_back(std::chrono::duration<double, std::milli>(now - sent[host][number - 1]).count());
        ++received;
        last = now;
    }
};

// One measurement at one QoS, with its own hosts, directory and figures. Call run() once and
// print() only after it returned true: by then the reader threads have been joined and the figures
// no longer change. The sent times are laid out in full by the constructor, so that no vector
// grows while the readers look into it.
class CFleetRun {
public:
    // stallPid: a broker to stop for kStall in the middle of the run (0: none).
    CFleetRun(quint16 brokerPort, int qos, qint64 stallPid)
        : m_brokerPort(brokerPort)
        , m_qos(qos)
        , m_stallPid(stallPid)
        , m_sent(kHosts, std::vector<Clock::time_point>(kEventsPerHost))
    {
    }

    bool run(const QString& self);
    void print() const;

private:
    bool startHosts(const QString& self);
    void mqttSubscriber();
    void grpcSubscriber(int host);
    void drive();
    void printTransport(const char* name, CArrivals& arrivals, bool mqtt) const;

    const quint16 m_brokerPort;
    const int m_qos;
    const qint64 m_stallPid;
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_hosts;
    std::vector<quint16> m_ports;
    std::vector<std::vector<Clock::time_point>> m_sent; // written before the matching arrival
    Clock::time_point m_first;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_ready {0};
    // Mutable because print() is const, while printTransport() takes the arrivals by non-const
    // reference and locks their mutex.
    mutable CArrivals m_mqtt;
    mutable CArrivals m_grpc;
};

// Starts all hosts first and waits for them afterwards, so that they come up side by side. Each
// has its own directory and port, and m_hosts and m_ports share the host's index. After a failure
// the hosts already started end with this object, as QProcess kills a running child when
// destroyed.
bool CFleetRun::startHosts(const QString& self)
{
    for (int i = 0; i < kHosts; ++i) {
        const QString appDir = m_dir.filePath(QStringLiteral("h%1").arg(i));
        QDir().mkpath(appDir + QStringLiteral("/orlo"));
        QFile ini(appDir + QStringLiteral("/orlo/OrloNetServer.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        // The arguments fill %1 to %5 by number, not by place in the text: the machine id takes
        // the third before the second. Host 7 at QoS 1 is "q1h7", and "q11h7" in a stalled run, so
        // the four runs on one broker never share an id. Without a stall the queue setting is
        // 10000, far above the 500 events a host sends.
        ini.write(QStringLiteral("[OrloNetServer]\nmqtt_enabled=1\nmqtt_host=127.0.0.1\nmqtt_port=%1\nmqtt_machine_id=q%3h%2\nmqtt_qos=%5\nmqtt_queue_events=%4\n")
                      .arg(m_brokerPort).arg(i).arg(m_qos + (m_stallPid ? 10 : 0)).arg(m_stallPid ? kStallQueueEvents : 10000).arg(m_qos).toUtf8());
        ini.close();
        m_ports.push_back(FreePort());
        auto host = std::make_unique<QProcess>();
        // Only the errors go to the parent's own output; standard output stays readable for the
        // "ready" below.
        host->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host->start(self, {QStringLiteral("--host"), appDir, QString::number(m_ports.back())});
        m_hosts.push_back(std::move(host));
    }
    for (auto& host : m_hosts) {
        if (!host->waitForReadyRead(20000) || !host->readAll().contains("ready"))
            return false;
    }
    return true;
}

void CFleetRun::mqttSubscriber()
{
    CMqttSubscriber subscriber;
    CMqttSubscriber::COptions options;
    options.port = m_brokerPort;
    options.filter = QStringLiteral("gleanix/#");
    // Ends with the hosts' offline states at the latest; this is the backstop.
    options.timeoutMs = 120000;
    bool counted = false;
    auto onMessage = [this, &counted](const QByteArray& topic, const QByteArray& payload) {
        const QJsonObject o = QJsonDocument::fromJson(payload).object();
        // Machines of this run only ("q<qos>h<index>"): the last run's retained messages are not ours.
        const QString machine = o.value(QStringLiteral("machine_id")).toString();
        // The "h" belongs to the prefix: without it "q1" would also match the ids "q10h..." and
        // "q11h..." of the stalled runs.
        if (!machine.startsWith(QStringLiteral("q%1h").arg(m_qos + (m_stallPid ? 10 : 0))))
            return true;
        // The digits after the "h" are the index: "q11h7" gives 7.
        const int host = machine.mid(machine.indexOf(QLatin1Char('h')) + 1).toInt();
        if (topic.endsWith("/state") && !counted) {
            counted = true;
            ++m_ready;
        } else if (topic.endsWith("/gap")) {
            std::lock_guard<std::mutex> lock(m_mqtt.mutex);
            m_mqtt.queueDropped += o.value(QStringLiteral("dropped")).toInt();
        } else if (topic.endsWith("/axis_positions") && o.value(QStringLiteral("seq")).toInt() > 0) {
            // X is the first name the host reports, so axis 0 carries the event's number. Small
            // whole numbers are exact in a double, and the cast in the next line loses nothing.
            const double x = o.value(QStringLiteral("axes")).toArray().at(0).toObject().value(QStringLiteral("position")).toDouble();
            m_mqtt.arrived(m_sent, host, static_cast<int>(x));
        }
        // The stop flag is looked at only when a message of this run comes in, so run() has to set
        // it before it lets the hosts go offline.
        return !m_stop.load();
    };
    QString errInfo;
    subscriber.run(options, onMessage, {}, {}, errInfo);
}

void CFleetRun::grpcSubscriber(int host)
{
    COrloClient::COptions options;
    options.server = QStringLiteral("127.0.0.1:%1").arg(m_ports[static_cast<std::size_t>(host)]);
    // The run's directory is new and startHosts() puts only the ini file there, so the token comes
    // from the host itself. It can be read only once the host has reported ready.
    QFile token(m_dir.filePath(QStringLiteral("h%1/orlo/OrloNetServer.token").arg(host)));
    token.open(QIODevice::ReadOnly);
    options.token = QString::fromLatin1(token.readAll()).trimmed();
    COrloClient client(options);
    // 3 s are 3000 ms, times ten 30000 ms. The subscription opens before the load starts, so this
    // has to cover the wait for the subscribers (up to 20 s), about 2 s of events and the drain
    // time.
    const auto deadline = std::chrono::duration_cast<std::chrono::milliseconds>(kDrainTime).count() * 10;
    auto subscription = client.subscribe(orlo::v1::SubscribeRequest(), static_cast<int>(deadline));
    orlo::v1::Event event;
    bool hello = false;
    while (!m_stop.load() && subscription->read(event)) {
        if (event.has_hello() && !hello) {
            hello = true;
            ++m_ready;
        } else if (event.has_axis_positions() && event.axis_positions().axes_size() > 0) {
            m_grpc.arrived(m_sent, host, static_cast<int>(event.axis_positions().axes(0).position()));
        }
    }
    // The loop may also end on the stop flag with the stream still open.
    subscription->cancel();
}

// Offers the load: in each round every host gets the same number. It runs on the thread that
// created the QProcess objects, because they may not be used from another one.
void CFleetRun::drive()
{
    m_first = Clock::now();
    for (int number = 1; number <= kEventsPerHost; ++number) {
        for (int host = 0; host < kHosts; ++host) {
            // Stored before the command is written, so that the entry is there when the event
            // arrives. The latency thus includes the pipe to the host and the host's own work.
            m_sent[static_cast<std::size_t>(host)][static_cast<std::size_t>(number - 1)] = Clock::now();
            const QByteArray line = QByteArray::number(number) + '\n';
            m_hosts[static_cast<std::size_t>(host)]->write(line);
            // No event loop runs here, so the line is pushed into the pipe by this wait.
            m_hosts[static_cast<std::size_t>(host)]->waitForBytesWritten(1000);
        }
        // The target counts from the start, not from the last round, so delays do not add up:
        // round 250 ends at 1000 ms. A round that is already late is followed by the next without
        // a pause.
        std::this_thread::sleep_until(m_first + kRoundInterval * number);
    }
}

// The order matters: hosts ready, readers subscribed, load, drain, stop flag, hosts ended, readers
// joined. True means that the run was carried through, not that every event arrived.
bool CFleetRun::run(const QString& self)
{
    if (!startHosts(self)) {
        std::fprintf(stderr, "bench_fleet: the hosts did not start\n");
        return false;
    }
    std::vector<std::thread> readers;
    readers.emplace_back([this] { mqttSubscriber(); });
    for (int host = 0; host < kHosts; ++host)
        readers.emplace_back([this, host] { grpcSubscriber(host); });
    // Every host's online state over MQTT and every gRPC hello.
    const auto waitUntil = Clock::now() + std::chrono::seconds(20);
    while (m_ready.load() < 2 * kHosts && Clock::now() < waitUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::thread staller;
    if (m_stallPid)
        staller = std::thread([this] {
            // A quarter of the rounds: 125 x 4 ms = 500 ms into the load. The stall then spans
            // about 250 rounds, and so 250 events per host against a queue of 100.
            std::this_thread::sleep_for(kRoundInterval * (kEventsPerHost / 4));
            ::kill(static_cast<pid_t>(m_stallPid), SIGSTOP);
            std::this_thread::sleep_for(kStall);
            ::kill(static_cast<pid_t>(m_stallPid), SIGCONT);
        });
    drive();
    // The broker must be running again before the drain time starts, or queued events would have
    // less time to arrive.
    if (staller.joinable())
        staller.join();
    std::this_thread::sleep_for(kDrainTime);
    m_stop = true;
    // End of input ends the host's read loop, and the host releases its server and exits.
    for (auto& host : m_hosts)
        host->closeWriteChannel();
    for (auto& host : m_hosts)
        host->waitForFinished(10000);
    // The readers use this object's members, so none may outlive it.
    for (auto& reader : readers)
        reader.join();
    return true;
}

void CFleetRun::printTransport(const char* name, CArrivals& arrivals, bool mqtt) const
{
    std::lock_guard<std::mutex> lock(arrivals.mutex);
    const long sent = static_cast<long>(kHosts) * kEventsPerHost;
    // From the first command to the last new arrival. If nothing arrived, that time is still the
    // clock's epoch and the difference is not positive, so the rate is printed as 0.
    const double seconds = std::chrono::duration<double>(arrivals.last - m_first).count();
    const long lost = sent - arrivals.received;
    std::printf("  %-12s received %6ld of %ld  %8.0f events/s  latency median %7.3f ms  p99 %7.3f ms  lost %ld",
                name, arrivals.received, sent, seconds > 0 ? arrivals.received / seconds : 0.0,
                Percentile(arrivals.latenciesMs, 0.5), Percentile(arrivals.latenciesMs, 0.99), lost);
    // Splits the loss by the publishers' own notices: with 9000 of 10000 received and 800 reported
    // dropped, 200 were lost in transit.
    if (mqtt)
        std::printf(" (queue full %ld, in transit %ld)", arrivals.queueDropped, lost - arrivals.queueDropped);
    std::printf(", duplicates %ld", arrivals.duplicates);
    std::printf("\n");
}

void CFleetRun::print() const
{
    std::printf("QoS %d, %d hosts x %d axis changes, offered %.0f events/s", m_qos, kHosts, kEventsPerHost,
                kHosts * 1000.0 / std::chrono::duration<double, std::milli>(kRoundInterval).count());
    if (m_stallPid)
        std::printf(", broker stalled for %lld ms mid-run, publisher queues of %d events",
                    static_cast<long long>(kStall.count()), kStallQueueEvents);
    std::printf(":\n");
    printTransport("MQTT fleet", m_mqtt, true);
    printTransport("gRPC (floor)", m_grpc, false);
}

bool StartBroker(QProcess& broker, QTemporaryDir& dir, quint16 port)
{
    QFile config(dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // Anonymous access is needed because the hosts' ini files name no user. The broker's queue
    // limit is ten times the 10000 events of a run, so that a slow subscriber does not make the
    // broker drop them.
    config.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\nmax_queued_messages 100000\n").arg(port).toUtf8());
    config.close();
    broker.setStandardOutputFile(dir.filePath(QStringLiteral("mosquitto.log")));
    // Both outputs share one log; appending keeps the second from truncating the first.
    broker.setStandardErrorFile(dir.filePath(QStringLiteral("mosquitto.log")), QIODevice::Append);
    broker.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), config.fileName()});
    // Only an accepted connection shows that the broker listens. A refused attempt returns
    // quickly, so the pauses alone give it about 5 s.
    for (int i = 0; i < 100; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (probe.waitForConnected(100))
            return true;
        QThread::msleep(50);
    }
    return false;
}

const char* const kUsage =
    "usage: bench_fleet\n"
    "\n"
    "Many machines publish to one mosquitto; one fleet subscriber over MQTT and one gRPC\n"
    "subscription per machine read the same events, in the same run.\n";

} // namespace

int main(int argc, char* argv[])
{
    if (CToolHelp::asked(argc, argv))
        return CToolHelp::print(kUsage);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name and three arguments, just as startHosts() passes them.
    if (args.size() == 4 && args.at(1) == QLatin1String("--host"))
        return RunHost(args.at(2), static_cast<quint16>(args.at(3).toUInt()));

    // Declared before the broker and so destroyed after it: on an early return, too, the broker
    // ends before its configuration and log are removed.
    QTemporaryDir dir;
    QProcess broker;
    const quint16 brokerPort = FreePort();
    if (!StartBroker(broker, dir, brokerPort)) {
        std::fprintf(stderr, "bench_fleet: mosquitto does not start (./setup.sh installs it)\n");
        return 1;
    }
    std::printf("bench_fleet: mosquitto on 127.0.0.1:%u, end-to-end latency = axis change command to the subscriber\n",
                brokerPort);
    // Both QoS levels run undisturbed first, then both with the stall, all on the same broker,
    // whose retained messages carry over from run to run.
    for (const bool stall : {false, true}) {
        for (const int qos : {0, 1}) {
            CFleetRun run(brokerPort, qos, stall ? broker.processId() : 0);
            if (!run.run(app.applicationFilePath()))
                return 1;
            run.print();
        }
    }
    broker.kill();
    broker.waitForFinished();
    return 0;
}
