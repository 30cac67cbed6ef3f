/*
 * Measures the rate and latency of calls made by several clients at once, each on a thread and
 * connection of its own. The constructor starts the threads and waits until they are parked; run()
 * wakes them with a new generation number, lets them call back to back, and waits until they are
 * parked again. One mutex and condition variable carry both directions of this handshake. Each
 * thread writes only its own samples and failures, without a lock, so figures() and reset() belong
 * between runs.
 */
#include "OrloLoad.h"

#include "BenchFigures.h"

#include <grpcpp/support/status_code_enum.h>

#include <QElapsedTimer>
#include <QStringList>

#include <chrono>

namespace {

QString StatusCodeName(int code)
{
    // This key is no gRPC status, so it is told apart before the cast. OK can appear among the
    // failures too: the call went through, but its function returned false.
    if (code == COrloLoad::WrongAnswerKey)
        return QStringLiteral("wrong answer");
    switch (static_cast<grpc::StatusCode>(code)) {
    case grpc::StatusCode::CANCELLED: return QStringLiteral("CANCELLED");
    case grpc::StatusCode::INVALID_ARGUMENT: return QStringLiteral("INVALID_ARGUMENT");
    case grpc::StatusCode::DEADLINE_EXCEEDED: return QStringLiteral("DEADLINE_EXCEEDED");
    case grpc::StatusCode::PERMISSION_DENIED: return QStringLiteral("PERMISSION_DENIED");
    case grpc::StatusCode::RESOURCE_EXHAUSTED: return QStringLiteral("RESOURCE_EXHAUSTED");
    case grpc::StatusCode::FAILED_PRECONDITION: return QStringLiteral("FAILED_PRECONDITION");
    case grpc::StatusCode::UNIMPLEMENTED: return QStringLiteral("UNIMPLEMENTED");
    case grpc::StatusCode::INTERNAL: return QStringLiteral("INTERNAL");
    case grpc::StatusCode::UNAVAILABLE: return QStringLiteral("UNAVAILABLE");
    case grpc::StatusCode::UNAUTHENTICATED: return QStringLiteral("UNAUTHENTICATED");
    case grpc::StatusCode::OK: return QStringLiteral("answered not ok");
    default: return QStringLiteral("code %1").arg(code);
    }
}

} // namespace

long COrloLoadFigures::failed() const
{
    long total = 0;
    for (const auto& entry : failures)
        total += entry.second;
    return total;
}

QString COrloLoadFigures::failureText() const
{
    if (failures.empty())
        return QStringLiteral("none");
    QStringList parts;
    // The map is ordered by key, so wrong answers (-1) come first and the rest follow by status
    // number.
    for (const auto& entry : failures)
        parts << QStringLiteral("%1 %2").arg(StatusCodeName(entry.first)).arg(entry.second);
    return QStringLiteral("%1 (last: %2)").arg(parts.join(QStringLiteral(", ")), lastError);
}

COrloLoad::COrloLoad(const COrloClient::COptions& options, int clients, Call call)
    : m_call(std::move(call))
    , m_clients(static_cast<std::size_t>(clients))
{
    // Every client connects before the first run, so that no run pays for it.
    m_busy = clients;
    // m_busy already holds the full count at this point, because a fast thread may decrement it
    // before the next one exists.
    for (int c = 0; c < clients; ++c)
        m_threads.emplace_back([this, c, options] { serve(c, options); });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_busy == 0; });
}

COrloLoad::~COrloLoad()
{
    {
        // Set under the mutex, so that a client between testing its condition and falling asleep
        // cannot miss it. The joins then keep the members alive until the last thread has left
        // serve().
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void COrloLoad::serve(int index, const COrloClient::COptions& options)
{
    COrloClient client(options);
    QString errInfo;
    // The ping opens the connection. Its result is not used; a server that cannot be reached shows
    // up as failures in the runs.
    client.ping(errInfo);
    CClient& mine = m_clients[static_cast<std::size_t>(index)];
    int generation = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Reached once after connecting and once after each run, so the same counter tells the
            // constructor and run() that everyone is parked.
            --m_busy;
            m_changed.notify_all();
            // Comparing generations lets a client join each run once, whatever wakes it. One that
            // wakes after a short run has ended makes no call, but still reports itself parked.
            m_changed.wait(lock, [&] { return m_quit || m_generation != generation; });
            if (m_quit)
                return;
            generation = m_generation;
        }
        while (m_running) {
            const auto begin = std::chrono::steady_clock::now();
            const bool ok = m_call(index, client, errInfo);
            const float us = std::chrono::duration<float, std::micro>(std::chrono::steady_clock::now() - begin).count();
            if (ok) {
                mine.samples.push_back(us);
            } else {
                const bool wrong = errInfo.startsWith(QLatin1String(WrongAnswer));
                ++mine.failures[wrong ? WrongAnswerKey : static_cast<int>(COrloClient::lastCode())];
                mine.lastError = errInfo;
            }
        }
    }
}

void COrloLoad::run(int milliseconds)
{
    QElapsedTimer timer;
    {
        // m_running must be true before a client can see the new generation; otherwise it would
        // skip its loop and sit out the run.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy = static_cast<int>(m_clients.size());
        m_running = true;
        ++m_generation;
        timer.start();
    }
    m_changed.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    // Calls in flight still finish and count, so the time runs until the last client is parked:
    // run(1000) whose last call ends at 1012 ms adds 1.012 s.
    m_running = false;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_busy == 0; });
    m_seconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

COrloLoadFigures COrloLoad::figures() const
{
    COrloLoadFigures figures;
    std::vector<double> samples;
    // Samples of all clients are pooled before the percentiles are taken. The last error is that
    // of the highest-numbered client that has one, not necessarily the latest in time.
    for (const CClient& client : m_clients) {
        samples.insert(samples.end(), client.samples.begin(), client.samples.end());
        for (const auto& entry : client.failures)
            figures.failures[entry.first] += entry.second;
        if (!client.lastError.isEmpty())
            figures.lastError = client.lastError;
    }
    figures.calls = static_cast<long>(samples.size());
    figures.callsPerSecond = m_seconds > 0 ? static_cast<double>(samples.size()) / m_seconds : 0;
    figures.median = Percentile(samples, 0.5);
    figures.p99 = Percentile(samples, 0.99);
    figures.max = Percentile(samples, 1.0);
    return figures;
}

void COrloLoad::reset()
{
    for (CClient& client : m_clients)
        client = CClient();
    m_seconds = 0;
}

COrloLoad::Call COrloLoad::ping()
{
    return [](int, COrloClient& client, QString& errInfo) { return client.ping(errInfo); };
}

COrloLoad::Call COrloLoad::readR()
{
    return [](int, COrloClient& client, QString& errInfo) {
        QList<double> values;
        return client.readR(0, 10, values, errInfo);
    };
}

void RunInTurns(const std::vector<COrloLoad*>& loads, int rounds, int milliseconds)
{
    for (int round = 0; round < rounds; ++round) {
        // With loads A and B and two rounds the order is A, B, A, B, so a slow drift of the
        // machine touches both alike.
        for (COrloLoad* load : loads)
            load->run(milliseconds);
    }
}

double CallRate(const COrloClient::COptions& options, int clients, int seconds, bool ping)
{
    COrloLoad load(options, clients, ping ? COrloLoad::ping() : COrloLoad::readR());
    load.run(300); // warm-up
    // Drops the samples and time of the warm-up but keeps the connections.
    load.reset();
    load.run(seconds * 1000);
    return load.figures().callsPerSecond;
}
