#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace orlo {

// Tells when a client connects and disconnects. gRPC does not report
// connections, only calls; a peer text names one connection, so a client is
// connected from its first call until none of its calls has been open for the
// linger time. Every call passes through here twice: the peers are spread
// over shards of their own lock, so that calls of different clients do not
// wait for each other.
class CPeerTracker final {
public:
    // Reports one change (ORLO_CLIENT_CONNECTED / ORLO_CLIENT_DISCONNECTED);
    // the future is ready once the host has been told.
    using Report = std::function<std::shared_future<void>(const std::string& peer,
                                                          const std::string& method, int action)>;

    CPeerTracker(int lingerMs, Report report);
    ~CPeerTracker();
    CPeerTracker(const CPeerTracker&) = delete;
    CPeerTracker& operator=(const CPeerTracker&) = delete;

    // A call of peer began. The future is ready when the connection this call
    // made has been reported (at once when the peer was already connected).
    std::shared_future<void> callStarted(const std::string& peer, const std::string& method);
    void callEnded(const std::string& peer);

    // Ends the linger timer; later changes are not reported.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    struct CPeer {
        int openCalls = 0;
        std::string lastMethod;
        Clock::time_point disconnectAt {};
    };
    struct CShard {
        std::mutex mutex;
        std::map<std::string, CPeer> peers; // guarded by mutex
        bool stopped = false;               // guarded by mutex
    };
    static constexpr std::size_t kShards = 16;

    CShard& shardOf(const std::string& peer);
    // Reports the peers of shard whose linger is over; returns when the
    // next one's is.
    Clock::time_point expire(CShard& shard, Clock::time_point now);
    void setNextExpiryLocked(Clock::time_point at);
    void run();

    const std::chrono::milliseconds m_linger;
    const Report m_report;
    const std::shared_future<void> m_ready;
    std::array<CShard, kShards> m_shards;

    // Wakes the linger thread; lock order: a shard's lock, then this one.
    std::mutex m_timerMutex;
    std::condition_variable m_changed;
    Clock::time_point m_nextExpiry = Clock::time_point::max(); // guarded by m_timerMutex
    // m_nextExpiry for a look without the lock: a call ending rarely moves it.
    std::atomic<Clock::rep> m_nextExpiryTicks {Clock::time_point::max().time_since_epoch().count()};
    bool m_stopped = false;                                    // guarded by m_timerMutex
    std::thread m_thread;
};

} // namespace orlo
