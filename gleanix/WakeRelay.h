#pragma once

#include <QSemaphore>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Wakes the library threads that wait for a call the GUI thread has finished. Waking a
// sleeping thread is a system call that costs the waker several microseconds, and the GUI
// thread serves every remote call one after the other: under load those wake-ups were most
// of its time. While calls follow each other closely, this relay's thread stays awake and
// does the waking, so the GUI thread only hands a semaphore over. An idle link pays nothing
// extra: while the relay sleeps the GUI thread wakes the caller itself, as before, and it
// rouses the relay only when more calls are already waiting behind the one it finished.
//
// One process-wide instance. start() and stop() are called by the thread that opens and
// closes the callback gate; stop() wakes what is still handed over and joins the thread, so
// no thread of the relay runs in the plug-in once the gate is closed.
class CWakeRelay final
{
public:
    static CWakeRelay &instance();

    void start();
    void stop();

    // Releases the semaphore of a finished call, through the relay while it is awake.
    // moreWaiting: other calls are queued for the GUI thread behind this one.
    void wake(QSemaphore *done, bool moreWaiting);

private:
    enum class EState { Stopped, Sleeping, Awake };

    CWakeRelay() = default;
    // A gate left open at the process's end still has its relay running.
    ~CWakeRelay() { stop(); }
    void run();
    bool takeHandedOver(std::vector<QSemaphore *> &batch);
    bool sleepUntilRoused();

    // m_mutex guards m_state, m_handedOver and m_quit. m_handedOverCount mirrors the size of
    // m_handedOver so that the awake relay can look for work without the lock.
    std::mutex m_mutex;
    std::condition_variable m_roused;
    EState m_state = EState::Stopped;
    std::vector<QSemaphore *> m_handedOver;
    std::atomic<int> m_handedOverCount {0};
    bool m_quit = false;
    std::thread m_thread;
};
