#include "PeerTracker.h"

#include "OrloNetServer.h"

#include <vector>

namespace orlo {

namespace {
std::shared_future<void> Ready()
{
    std::promise<void> done;
    done.set_value();
    return done.get_future().share();
}
} // namespace

CPeerTracker::CPeerTracker(int lingerMs, Report report)
    : m_linger(lingerMs)
    , m_report(std::move(report))
    , m_thread([this] { run(); })
{
}

CPeerTracker::~CPeerTracker()
{
    stop();
}

std::shared_future<void> CPeerTracker::callStarted(const std::string& peer, const std::string& method)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_stopped)
        return Ready();
    auto found = m_peers.find(peer);
    const bool isNew = found == m_peers.end();
    CPeer& entry = isNew ? m_peers[peer] : found->second;
    ++entry.openCalls;
    entry.lastMethod = method;
    if (!isNew)
        return Ready();
    // Reported under the lock so that a disconnection can never overtake it.
    return m_report(peer, method, ORLO_CLIENT_CONNECTED);
}

void CPeerTracker::callEnded(const std::string& peer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_peers.find(peer);
    if (found == m_peers.end() || --found->second.openCalls > 0)
        return;
    found->second.disconnectAt = Clock::now() + m_linger;
    m_changed.notify_all();
}

void CPeerTracker::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CPeerTracker::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopped) {
        const auto now = Clock::now();
        auto next = now + std::chrono::hours(1);
        for (auto it = m_peers.begin(); it != m_peers.end();) {
            const CPeer& entry = it->second;
            if (entry.openCalls > 0) {
                ++it;
            } else if (entry.disconnectAt <= now) {
                m_report(it->first, entry.lastMethod, ORLO_CLIENT_DISCONNECTED);
                it = m_peers.erase(it);
            } else {
                next = std::min(next, entry.disconnectAt);
                ++it;
            }
        }
        m_changed.wait_until(lock, next);
    }
}

} // namespace orlo
