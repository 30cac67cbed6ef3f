#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Work done behind the caller's back on one thread of its own, started with the first job:
// jobs run one after the other, in the order they were posted.
class CBackgroundWork final {
public:
    using Job = std::function<void()>;

    CBackgroundWork() = default;
    // Runs what is still posted, then ends the thread.
    ~CBackgroundWork();
    CBackgroundWork(const CBackgroundWork&) = delete;
    CBackgroundWork& operator=(const CBackgroundWork&) = delete;

    void post(Job job);
    // Blocks until every job posted so far has run.
    void finish();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs; // guarded by m_mutex
    bool m_running = false; // guarded by m_mutex
    bool m_quit = false;    // guarded by m_mutex
    std::thread m_thread;
};
