#pragma once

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
// linger time.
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

    void run();

    const std::chrono::milliseconds m_linger;
    const Report m_report;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, CPeer> m_peers; // guarded by m_mutex
    bool m_stopped = false;               // guarded by m_mutex
    std::thread m_thread;
};

} // namespace orlo
