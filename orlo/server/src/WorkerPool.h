#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace orlo {

// Threads that run tasks in the order they were posted, up to maxThreads at
// once (1 gives a serial queue). Threads are started when work waits and end
// after a while without work. Tasks call into the host, which may hold them
// for minutes (an operator dialog): shutdown therefore waits only a bounded
// time and lets a thread that is still busy finish on its own; the threads
// keep the pool's shared state alive, never the pool.
class CWorkerPool final {
public:
    using Task = std::function<void()>;

    explicit CWorkerPool(int maxThreads);
    ~CWorkerPool();
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    // False once shut down; the task is then dropped unrun.
    bool post(Task task);

    // Tasks running or waiting.
    int pending() const;

    // Drops waiting tasks, refuses new ones and waits up to graceMs for the
    // running ones. True when none is left running.
    bool shutdown(int graceMs);

private:
    struct CState {
        std::mutex mutex;
        std::condition_variable workAvailable;
        std::condition_variable idle;
        std::deque<Task> queue; // guarded by mutex
        int threads = 0;        // guarded by mutex
        int idleThreads = 0;    // guarded by mutex
        int running = 0;        // guarded by mutex
        bool stopped = false;   // guarded by mutex
    };

    static void run(std::shared_ptr<CState> state);

    const int m_maxThreads;
    std::shared_ptr<CState> m_state = std::make_shared<CState>();
};

} // namespace orlo
