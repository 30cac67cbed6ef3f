/*
 * Turns the start and end of single calls into connect and disconnect reports per peer.
 * callStarted() and callEnded() count open calls in the peer's shard, and the last call to end
 * sets a time for the disconnection. One thread in run() sleeps until the earliest such time, then
 * lets expire() report and erase the peers that are due. The shard maps are shared with that
 * thread under each shard's lock, while the next wake-up time has its own lock and an atomic copy.
 */
#include "PeerTracker.h"

#include "OrloNetServer.h"

namespace orlo {

namespace {
// An already completed future, made once and handed out whenever the caller has nothing to wait
// for.
std::shared_future<void> Ready()
{
    std::promise<void> done;
    done.set_value();
    return done.get_future().share();
}
} // namespace

// The thread starts in the last initializer, and m_thread is also the last member declared, so
// run() finds the mutexes, shards and expiry time already built.
CPeerTracker::CPeerTracker(int lingerMs, Report report)
    : m_linger(lingerMs)
    , m_report(std::move(report))
    , m_ready(Ready())
    , m_thread([this] { run(); })
{
}

CPeerTracker::~CPeerTracker()
{
    stop();
}

CPeerTracker::CShard& CPeerTracker::shardOf(const std::string& peer)
{
    return m_shards[std::hash<std::string>()(peer) % kShards];
}

// Only a peer without an entry is reported. One that returns within its linger still has its
// entry, so it just counts up again and no report is made.
std::shared_future<void> CPeerTracker::callStarted(const std::string& peer, const std::string& method)
{
    CShard& shard = shardOf(peer);
    std::lock_guard<std::mutex> lock(shard.mutex);
    if (shard.stopped)
        return m_ready;
    auto found = shard.peers.find(peer);
    if (found != shard.peers.end()) {
        ++found->second.openCalls;
        if (found->second.lastMethod != method)
            found->second.lastMethod = method;
        return m_ready;
    }
    CPeer& entry = shard.peers[peer];
    entry.openCalls = 1;
    entry.lastMethod = method;
    // Reported under the shard's lock, which the disconnection of the same
    // peer takes too, so that it can never overtake the connection.
    return m_report(peer, method, ORLO_CLIENT_CONNECTED);
}

// With a linger of 3000 ms, a last call ending at 10 s sets the disconnection for 13 s. If a new
// call starts at 12 s, the scan at 13 s sees openCalls at 1 and leaves the peer alone. A peer
// first seen after stop() has no entry and is ignored.
void CPeerTracker::callEnded(const std::string& peer)
{
    CShard& shard = shardOf(peer);
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto found = shard.peers.find(peer);
    if (found == shard.peers.end() || --found->second.openCalls > 0)
        return;
    const Clock::time_point at = Clock::now() + m_linger;
    found->second.disconnectAt = at;
    // An earlier wake-up is already planned, and its scan will find this entry and plan the next
    // one.
    if (at.time_since_epoch().count() >= m_nextExpiryTicks.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> timer(m_timerMutex);
    if (at < m_nextExpiry) {
        setNextExpiryLocked(at);
        m_changed.notify_all();
    }
}

void CPeerTracker::setNextExpiryLocked(Clock::time_point at)
{
    m_nextExpiry = at;
    m_nextExpiryTicks.store(at.time_since_epoch().count(), std::memory_order_release);
}

void CPeerTracker::stop()
{
    for (CShard& shard : m_shards) {
        std::lock_guard<std::mutex> lock(shard.mutex);
        shard.stopped = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        m_stopped = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

CPeerTracker::Clock::time_point CPeerTracker::expire(CShard& shard, Clock::time_point now)
{
    auto next = Clock::time_point::max();
    std::lock_guard<std::mutex> lock(shard.mutex);
    if (shard.stopped)
        return next;
    for (auto it = shard.peers.begin(); it != shard.peers.end();) {
        const CPeer& entry = it->second;
        if (entry.openCalls > 0) {
            ++it;
        } else if (entry.disconnectAt <= now) {
            m_report(it->first, entry.lastMethod, ORLO_CLIENT_DISCONNECTED);
            it = shard.peers.erase(it);
        } else {
            next = std::min(next, entry.disconnectAt);
            ++it;
        }
    }
    return next;
}

void CPeerTracker::run()
{
    std::unique_lock<std::mutex> lock(m_timerMutex);
    while (!m_stopped) {
        const auto now = Clock::now();
        if (m_nextExpiry <= now) {
            // Reset before the scan, so that a call ending meanwhile in a shard already visited
            // sees the maximum and enters its own time. The minimum taken after the scan keeps
            // whichever is earlier.
            setNextExpiryLocked(Clock::time_point::max());
            lock.unlock();
            auto next = Clock::time_point::max();
            for (CShard& shard : m_shards)
                next = std::min(next, expire(shard, now));
            lock.lock();
            setNextExpiryLocked(std::min(m_nextExpiry, next));
            continue;
        }
        m_changed.wait_until(lock, std::min(m_nextExpiry, now + std::chrono::hours(1)));
    }
}

} // namespace orlo
