#include "WorkerPool.h"

#include <chrono>
#include <thread>

namespace orlo {

namespace {
constexpr auto kIdleExit = std::chrono::seconds(30);
}

CWorkerPool::CWorkerPool(int maxThreads)
    : m_maxThreads(maxThreads < 1 ? 1 : maxThreads)
{
}

CWorkerPool::~CWorkerPool()
{
    shutdown(0);
}

bool CWorkerPool::post(Task task)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    if (m_state->stopped)
        return false;
    m_state->queue.push_back(std::move(task));
    const bool spawn = m_state->idleThreads < static_cast<int>(m_state->queue.size())
        && m_state->threads < m_maxThreads;
    if (spawn)
        ++m_state->threads;
    lock.unlock();
    if (spawn)
        std::thread(run, m_state).detach();
    else
        m_state->workAvailable.notify_one();
    return true;
}

int CWorkerPool::pending() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->running + static_cast<int>(m_state->queue.size());
}

bool CWorkerPool::shutdown(int graceMs)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->stopped = true;
    std::deque<Task> dropped;
    dropped.swap(m_state->queue);
    m_state->workAvailable.notify_all();
    const bool done = m_state->idle.wait_for(lock, std::chrono::milliseconds(graceMs),
                                             [this] { return m_state->running == 0; });
    lock.unlock();
    // Dropped tasks may hold the last references to call state; release them
    // outside the lock.
    dropped.clear();
    return done;
}

void CWorkerPool::run(std::shared_ptr<CState> state)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        ++state->idleThreads;
        const bool haveWork = state->workAvailable.wait_for(
            lock, kIdleExit, [&] { return state->stopped || !state->queue.empty(); });
        --state->idleThreads;
        if (state->stopped || !haveWork)
            break;
        Task task = std::move(state->queue.front());
        state->queue.pop_front();
        ++state->running;
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
        --state->running;
        if (state->running == 0)
            state->idle.notify_all();
    }
    --state->threads;
}

} // namespace orlo
