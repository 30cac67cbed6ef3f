/*
 * Runs posted tasks on detached threads that are started on demand and leave when idle. post
 * queues a task and starts or wakes a thread if too few are awake; run takes tasks from the front,
 * spinning briefly before it sleeps. Queue and counters live in a state that each thread holds by
 * its own shared pointer, so a thread may outlast the pool. shutdown stops intake, drops what is
 * queued and waits a limited time for running tasks.
 */
#include "WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace orlo {

namespace {
constexpr auto kIdleExit = std::chrono::seconds(30);
}

CWorkerPool::CWorkerPool(int maxThreads, std::size_t maxQueued, std::size_t maxQueuedBytes,
                         std::chrono::microseconds spin)
    : m_maxThreads(maxThreads < 1 ? 1 : maxThreads)
    , m_maxQueued(maxQueued)
    , m_maxQueuedBytes(maxQueuedBytes)
    , m_spin(spin)
{
}

CWorkerPool::~CWorkerPool()
{
    shutdown(0);
}

CWorkerPool::Admission CWorkerPool::post(Task task, std::size_t bytes, Wanted wanted)
{
    std::deque<CQueued> dropped; // released after the lock: tasks hold call state
    // Declared after dropped, so that returning QueueFull releases the mutex before the purged
    // tasks are destroyed.
    std::unique_lock<std::mutex> lock(m_state->mutex);
    if (m_state->stopped)
        return Admission::Stopped;
    if (!hasRoomLocked(bytes)) {
        purgeLocked(dropped);
        if (!hasRoomLocked(bytes))
            return Admission::QueueFull;
    }
    m_state->queue.push_back(CQueued {std::move(task), bytes, std::move(wanted)});
    m_state->queued = m_state->queue.size();
    m_state->queuedBytes += bytes;
    const int awake = m_state->spinningThreads;
    const int waiting = static_cast<int>(m_state->queue.size());
    // The queue size includes the new task: with 1 idle, 0 spinning and 2 queued, another thread
    // starts if the limit allows. It is counted before unlocking, so concurrent posts cannot
    // exceed m_maxThreads.
    const bool spawn = m_state->idleThreads + awake < waiting && m_state->threads < m_maxThreads;
    if (spawn)
        ++m_state->threads;
    lock.unlock();
    if (spawn)
        std::thread(run, m_state, m_spin).detach();
    else if (awake < waiting)
        m_state->workAvailable.notify_one();
    return Admission::Accepted;
}

bool CWorkerPool::hasRoomLocked(std::size_t bytes) const
{
    // Tasks that a thread takes at once do not wait; only the others count
    // against the queue's bounds.
    const std::size_t busy = static_cast<std::size_t>(m_state->running) + m_state->queue.size();
    if (busy < static_cast<std::size_t>(m_maxThreads))
        return true;
    const std::size_t waiting = busy - static_cast<std::size_t>(m_maxThreads);
    // Tasks admitted while threads were free skip the byte check, so queuedBytes may pass the
    // limit. The min keeps the unsigned subtraction from wrapping: with a limit of 100 and 120
    // queued, 0 bytes are left.
    return waiting < m_maxQueued && bytes <= m_maxQueuedBytes - std::min(m_maxQueuedBytes, m_state->queuedBytes);
}

// wanted runs under the pool's mutex, so it must not call back into the pool. Tasks without it
// stay queued.
void CWorkerPool::purgeLocked(std::deque<CQueued>& dropped)
{
    auto& queue = m_state->queue;
    for (auto it = queue.begin(); it != queue.end();) {
        if (it->wanted && !it->wanted()) {
            m_state->queuedBytes -= it->bytes;
            dropped.push_back(std::move(*it));
            it = queue.erase(it);
            m_state->queued = queue.size();
        } else {
            ++it;
        }
    }
}

bool CWorkerPool::shutdown(int graceMs)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->stopped = true;
    std::deque<CQueued> dropped;
    dropped.swap(m_state->queue);
    m_state->queued = 0;
    m_state->queuedBytes = 0;
    m_state->workAvailable.notify_all();
    // Waiting releases the mutex, so that running tasks can count themselves out. False means some
    // were still running after graceMs; they are not interrupted.
    const bool done = m_state->idle.wait_for(lock, std::chrono::milliseconds(graceMs),
                                             [this] { return m_state->running == 0; });
    lock.unlock();
    // Dropped tasks may hold the last references to call state; release them
    // outside the lock.
    dropped.clear();
    return done;
}

void CWorkerPool::spinForWork(CState& state, std::unique_lock<std::mutex>& lock, std::chrono::microseconds spin)
{
    if (spin.count() <= 0 || state.stopped || !state.queue.empty())
        return;
    // Counted under the lock: a poster that sees this thread awake does not
    // wake another, and this thread looks at the queue under the lock again
    // before it sleeps, so no task is left waiting.
    ++state.spinningThreads;
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + spin;
    // queued mirrors the queue's size as an atomic, so it can be read here without the mutex.
    while (state.queued.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    lock.lock();
    --state.spinningThreads;
}

void CWorkerPool::run(std::shared_ptr<CState> state, std::chrono::microseconds spin)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        spinForWork(*state, lock, spin);
        ++state->idleThreads;
        const bool haveWork = state->workAvailable.wait_for(
            lock, kIdleExit, [&] { return state->stopped || !state->queue.empty(); });
        --state->idleThreads;
        if (state->stopped || !haveWork)
            break;
        Task task = std::move(state->queue.front().task);
        state->queuedBytes -= state->queue.front().bytes;
        state->queue.pop_front();
        state->queued = state->queue.size();
        ++state->running;
        lock.unlock();
        task();
        // Frees what the task captured outside the mutex and before running drops, so a true from
        // shutdown covers this release too.
        task = nullptr;
        lock.lock();
        --state->running;
        if (state->running == 0)
            state->idle.notify_all();
    }
    --state->threads;
}

} // namespace orlo
