#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

namespace orlo {

// Threads that run tasks in the order they were posted, up to maxThreads at
// once (1 gives a serial queue). Tasks beyond that wait in a queue bounded in
// count and in bytes (what the caller says a task holds): a station with many
// clients expects their calls to wait their turn, yet a flood must not take
// the process's memory. Threads are started when work waits and end after a
// while without work. Tasks call into the host, which may hold them for
// minutes (an operator dialog): shutdown therefore waits only a bounded time
// and lets a thread that is still busy finish on its own; the threads keep
// the pool's shared state alive, never the pool.
class CWorkerPool final {
public:
    using Task = std::function<void()>;
    // False once a waiting task is no longer wanted (its call ended): it then
    // stops counting against the queue's bounds and is dropped unrun.
    using Wanted = std::function<bool()>;
    enum class Admission { Accepted, QueueFull, Stopped };

    static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

    // spin: how long a thread that ran out of work keeps looking for more
    // before it sleeps. Calls of a client that calls back to back arrive
    // within a round trip; a thread that is still awake takes the next one
    // without the wake-up of a sleeping thread.
    explicit CWorkerPool(int maxThreads, std::size_t maxQueued = kUnbounded,
                         std::size_t maxQueuedBytes = kUnbounded,
                         std::chrono::microseconds spin = std::chrono::microseconds(0));
    ~CWorkerPool();
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    // Anything but Accepted drops the task unrun.
    Admission post(Task task, std::size_t bytes = 0, Wanted wanted = {});

    // Drops waiting tasks, refuses new ones and waits up to graceMs for the
    // running ones. True when none is left running.
    bool shutdown(int graceMs);

private:
    struct CQueued {
        Task task;
        std::size_t bytes = 0;
        Wanted wanted;
    };
    struct CState {
        std::mutex mutex;
        std::condition_variable workAvailable;
        std::condition_variable idle;
        std::deque<CQueued> queue;   // guarded by mutex
        std::size_t queuedBytes = 0; // guarded by mutex
        int threads = 0;             // guarded by mutex
        int idleThreads = 0;         // guarded by mutex
        int spinningThreads = 0;     // guarded by mutex
        // queue.size(), for the spinning threads to look at without the lock.
        std::atomic<std::size_t> queued {0};
        int running = 0;             // guarded by mutex
        bool stopped = false;        // guarded by mutex
    };

    static void run(std::shared_ptr<CState> state, std::chrono::microseconds spin);
    // Returns with the lock held once work waits, the pool stopped or spin passed.
    static void spinForWork(CState& state, std::unique_lock<std::mutex>& lock, std::chrono::microseconds spin);
    bool hasRoomLocked(std::size_t bytes) const;
    // Moves the waiting tasks no longer wanted into dropped.
    void purgeLocked(std::deque<CQueued>& dropped);

    const int m_maxThreads;
    const std::size_t m_maxQueued;
    const std::size_t m_maxQueuedBytes;
    const std::chrono::microseconds m_spin;
    std::shared_ptr<CState> m_state = std::make_shared<CState>();
};

} // namespace orlo
