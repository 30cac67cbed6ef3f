#include "WakeRelay.h"

#include <chrono>
#include <pthread.h>

namespace {

// How long the relay stays awake after its last wake-up. Calls under load finish every few
// tens of microseconds; a pause longer than this ends a burst, and the relay sleeps.
constexpr std::chrono::microseconds AwakeAfterLastWake {1000};

} // namespace

CWakeRelay &CWakeRelay::instance()
{
    static CWakeRelay relay;
    return relay;
}

void CWakeRelay::start()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable())
        return;
    m_quit = false;
    m_state = EState::Sleeping;
    m_thread = std::thread([this] { run(); });
}

void CWakeRelay::stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            return;
        m_quit = true;
    }
    m_roused.notify_one();
    m_thread.join();
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_state = EState::Stopped;
}

void CWakeRelay::wake(QSemaphore *done, bool moreWaiting)
{
    bool rouse = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state == EState::Awake && !m_quit) {
            m_handedOver.push_back(done);
            m_handedOverCount.fetch_add(1, std::memory_order_release);
            return;
        }
        if (m_state == EState::Sleeping && moreWaiting && !m_quit) {
            m_state = EState::Awake;
            rouse = true;
        }
    }
    done->release();
    if (rouse)
        m_roused.notify_one();
}

void CWakeRelay::run()
{
    pthread_setname_np(pthread_self(), "gleanix-wake");
    using Clock = std::chrono::steady_clock;
    std::vector<QSemaphore *> batch;
    Clock::time_point lastWake = Clock::now();
    for (;;) {
        if (takeHandedOver(batch)) {
            for (QSemaphore *done : batch)
                done->release();
            batch.clear();
            lastWake = Clock::now();
        } else if (Clock::now() - lastWake < AwakeAfterLastWake) {
            // Awake but giving way: on a busy machine the threads it is about to wake need the core.
            std::this_thread::yield();
        } else if (sleepUntilRoused()) {
            lastWake = Clock::now();
        } else {
            return;
        }
    }
}

bool CWakeRelay::takeHandedOver(std::vector<QSemaphore *> &batch)
{
    if (m_handedOverCount.load(std::memory_order_acquire) == 0)
        return false;
    const std::lock_guard<std::mutex> lock(m_mutex);
    batch.swap(m_handedOver);
    m_handedOverCount.store(0, std::memory_order_relaxed);
    return !batch.empty();
}

// Nothing handed over and nothing for a while: sleep until the GUI thread rouses the relay.
// Whatever wake() hands over arrives while the relay is awake, and the check below holds the
// same lock, so nothing handed over is left behind by going to sleep or by quitting.
bool CWakeRelay::sleepUntilRoused()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_handedOver.empty())
        return true;
    m_state = EState::Sleeping;
    m_roused.wait(lock, [this] { return m_quit || m_state == EState::Awake; });
    return !m_quit;
}
