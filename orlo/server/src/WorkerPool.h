#pragma once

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

    explicit CWorkerPool(int maxThreads, std::size_t maxQueued = kUnbounded,
                         std::size_t maxQueuedBytes = kUnbounded);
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
        int running = 0;             // guarded by mutex
        bool stopped = false;        // guarded by mutex
    };

    static void run(std::shared_ptr<CState> state);
    bool hasRoomLocked(std::size_t bytes) const;
    // Moves the waiting tasks no longer wanted into dropped.
    void purgeLocked(std::deque<CQueued>& dropped);

    const int m_maxThreads;
    const std::size_t m_maxQueued;
    const std::size_t m_maxQueuedBytes;
    std::shared_ptr<CState> m_state = std::make_shared<CState>();
};

} // namespace orlo
