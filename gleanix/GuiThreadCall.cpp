#include "GuiThreadCall.h"

#include "WakeRelay.h"

#include <QObject>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace {

// Calls posted and not yet begun: when one ends while others wait, the GUI thread is busy
// and the relay is worth rousing.
std::atomic<int> g_queued {0};
// Callers waiting for their call to end.
std::atomic<int> g_waiting {0};

// A lone caller looks for its answer this long before it sleeps: a call through an idle GUI
// thread takes about one wake-up of that thread, and a caller still awake then needs no
// wake-up of its own. Callers that wait behind others sleep at once; the relay wakes them.
constexpr std::chrono::microseconds LoneCallerLooks {150};

void waitFor(QSemaphore &done)
{
    const bool alone = g_waiting.fetch_add(1, std::memory_order_relaxed) == 0;
    if (alone) {
        const auto until = std::chrono::steady_clock::now() + LoneCallerLooks;
        while (!done.tryAcquire()) {
            if (std::chrono::steady_clock::now() >= until) {
                done.acquire();
                break;
            }
            std::this_thread::yield();
        }
    } else {
        done.acquire();
    }
    g_waiting.fetch_sub(1, std::memory_order_relaxed);
}

// The posted part of a call. It releases its caller exactly once: after the function has
// run, or when the event that carries it is destroyed unrun.
class CPostedCall final
{
public:
    CPostedCall(void (*call)(void *), void *fn, QSemaphore *done)
        : m_call(call)
        , m_fn(fn)
        , m_done(done)
    {
        g_queued.fetch_add(1, std::memory_order_relaxed);
    }
    CPostedCall(CPostedCall &&other) noexcept
        : m_call(other.m_call)
        , m_fn(other.m_fn)
        , m_done(std::exchange(other.m_done, nullptr))
    {
    }
    CPostedCall(const CPostedCall &) = delete;
    CPostedCall &operator=(const CPostedCall &) = delete;
    CPostedCall &operator=(CPostedCall &&) = delete;
    ~CPostedCall()
    {
        if (m_done)
            finish();
    }

    void operator()()
    {
        if (!m_done)
            return;
        g_queued.fetch_sub(1, std::memory_order_relaxed);
        m_begun = true;
        m_call(m_fn);
        finish();
    }

private:
    void finish()
    {
        if (!m_begun)
            g_queued.fetch_sub(1, std::memory_order_relaxed);
        CWakeRelay::instance().wake(std::exchange(m_done, nullptr),
                                    g_queued.load(std::memory_order_relaxed) > 0);
    }

    void (*m_call)(void *);
    void *m_fn;
    QSemaphore *m_done;
    bool m_begun = false;
};

} // namespace

void CGuiThreadCall::runErased(QObject *receiver, void (*call)(void *), void *fn)
{
    // Waiting for one's own thread would never end.
    if (QThread::currentThread() == receiver->thread()) {
        call(fn);
        return;
    }
    QSemaphore done;
    QMetaObject::invokeMethod(receiver, CPostedCall(call, fn, &done), Qt::QueuedConnection);
    waitFor(done);
}
