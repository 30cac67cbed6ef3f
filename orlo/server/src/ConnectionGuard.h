#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace orlo {

class CRefusalLog;

// What one client may hold of the server's connections (settings of the same names).
struct CConnectionLimits {
    std::size_t maxConnections = 1024;
    std::size_t maxConnectionsPerAddress = 384;
    // A connection that has made no call with a valid token this long after it
    // was accepted is closed.
    int unauthenticatedCloseMs = 5000;
    // A connection whose calls are cancelled (HTTP/2 streams reset) more often
    // than this in one second is closed.
    int maxCancelledCallsPerSecond = 200;
    // A connection without a valid call that has been refused this often is closed.
    int maxRefusedCallsWithoutToken = 8;
};

// Every connection the server has accepted, from the listener handing it to
// gRPC until gRPC has closed it. gRPC 1.51 does not tell when it closes a
// connection, nor lets the server close one: the guard keeps the descriptor it
// handed over with the socket's inode and looks now and then whether that
// descriptor still names the same socket; it closes a connection by shutting
// its socket down, which gRPC then sees as the client having gone.
//
// admit() and sweep() run on the listener's thread only; the calls' reports
// (authenticated, refused, cancelled) come from any thread.
class CConnectionGuard final {
public:
    CConnectionGuard(const CConnectionLimits& limits, CRefusalLog& refusals);
    ~CConnectionGuard();
    CConnectionGuard(const CConnectionGuard&) = delete;
    CConnectionGuard& operator=(const CConnectionGuard&) = delete;

    const CConnectionLimits& limits() const { return m_limits; }

    // A connection just accepted from address:port. True: it may go to gRPC,
    // which owns fd from then on. False: over a limit; the caller closes fd.
    // To make room for it, the oldest connection without a valid call over
    // the same limit is closed.
    bool admit(int fd, const std::string& address, unsigned short port);

    // A call of the connection gRPC names peer ("ipv4:127.0.0.1:50512")
    // carried the valid token / was refused for the token / was cancelled.
    void authenticated(const std::string& peer);
    void refused(const std::string& peer);
    void cancelled(const std::string& peer);

    // Forgets connections that gRPC has closed and closes those that broke a
    // rule; every few hundred milliseconds.
    void sweep();

    // Connections open now (accepted and not yet closed by gRPC).
    std::size_t connections() const { return m_openCount.load(std::memory_order_relaxed); }
    // Something happened since the last call (a connection came or went, a call was
    // refused or cancelled): the listener gives memory back after a burst.
    std::size_t takeActivity() { return m_activity.exchange(0, std::memory_order_relaxed); }

    // The address part of a gRPC peer text, without brackets or port.
    static std::string AddressOfPeer(const std::string& peer);

private:
    using Clock = std::chrono::steady_clock;
    struct CConnection {
        int fd = -1;
        ino_t inode = 0;
        std::string address;
        std::string key;
        std::string peer; // as logged
        Clock::time_point accepted;
        bool closing = false; // shut down, waiting for gRPC to close it
        Clock::time_point windowStart;
        int windowCancels = 0;
        std::atomic<bool> authenticated {false};
        // Shut down by a call's thread the moment it broke a rule; the listener's
        // sweep does the rest.
        std::atomic<bool> shutDown {false};
        std::atomic<int> refusals {0};
        std::atomic<int> cancels {0};
    };
    struct CShard {
        std::mutex mutex;
        std::unordered_map<std::string, std::shared_ptr<CConnection>> byKey; // guarded by mutex
    };
    static constexpr std::size_t kShards = 16;

    static std::string KeyOfPeer(const std::string& peer);
    CShard& shardOf(const std::string& key);
    std::shared_ptr<CConnection> find(const std::string& peer);
    // Whether fd still names the socket accepted (gRPC has not closed it).
    static bool stillOpen(const CConnection& connection);
    // From any thread: calls keep coming while the sweep is away, each holding memory.
    void shutDownNow(CConnection& connection, const std::string& why);
    // The listener's books: a connection shut down no longer counts against the limits.
    void markClosing(CConnection& connection);
    // Drops what gRPC has closed; with force also right after the last look.
    void dropClosed(bool force);
    void forget(std::size_t index);
    void close(CConnection& connection, const std::string& why);
    // The oldest open connection without a valid call, of address (or any when
    // empty); null when there is none.
    CConnection* oldestWithoutToken(const std::string& address);

    const CConnectionLimits m_limits;
    CRefusalLog& m_refusals;
    std::array<CShard, kShards> m_shards;
    std::atomic<std::size_t> m_openCount {0};
    std::atomic<std::size_t> m_activity {0};

    // The listener's thread only.
    std::vector<std::shared_ptr<CConnection>> m_all;
    std::unordered_map<std::string, std::size_t> m_perAddress; // connections not closing
    std::size_t m_notClosing = 0;
    Clock::time_point m_lastLook;
};

} // namespace orlo
