#include "GuiThreadCall.h"

#include "WakeRelay.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <new>
#include <thread>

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

QEvent::Type callEventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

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

// The posted part of a call. The event loop deletes a posted event once it has delivered it
// or removed it unrun, and only then is it done with it: the caller's frame that holds the
// event (CCallSite) is left at that moment, so the class's operator delete releases the
// caller rather than freeing memory, exactly once either way.
class CCallEvent final : public QEvent
{
public:
    CCallEvent(void (*call)(void *), void *fn)
        : QEvent(callEventType())
        , m_call(call)
        , m_fn(fn)
    {
        g_queued.fetch_add(1, std::memory_order_relaxed);
    }
    ~CCallEvent() override
    {
        if (!m_begun)
            g_queued.fetch_sub(1, std::memory_order_relaxed);
    }
    CCallEvent(const CCallEvent &) = delete;
    CCallEvent &operator=(const CCallEvent &) = delete;

    void run()
    {
        g_queued.fetch_sub(1, std::memory_order_relaxed);
        m_begun = true;
        m_call(m_fn);
    }

    static void *operator new(std::size_t, void *site) { return site; }
    static void operator delete(void *event);

private:
    void (*m_call)(void *);
    void *m_fn;
    bool m_begun = false;
};

// Where a waiting caller keeps its call: the event first, so that the event's address is
// the site's.
struct CCallSite
{
    alignas(CCallEvent) unsigned char event[sizeof(CCallEvent)];
    QSemaphore done;
};

void CCallEvent::operator delete(void *event)
{
    auto *site = reinterpret_cast<CCallSite *>(static_cast<unsigned char *>(event) - offsetof(CCallSite, event));
    CWakeRelay::instance().wake(&site->done, g_queued.load(std::memory_order_relaxed) > 0);
}

} // namespace

bool CGuiThreadCall::runPosted(QEvent *event)
{
    if (event->type() != callEventType())
        return false;
    static_cast<CCallEvent *>(event)->run();
    return true;
}

void CGuiThreadCall::dropPosted(QObject *receiver)
{
    QCoreApplication::removePostedEvents(receiver, callEventType());
}

void CGuiThreadCall::runErased(QObject *receiver, void (*call)(void *), void *fn)
{
    // Waiting for one's own thread would never end.
    if (QThread::currentThread() == receiver->thread()) {
        call(fn);
        return;
    }
    CCallSite site;
    // Posting hands the event over: the event loop runs it, or deletes it unrun when it
    // cannot deliver it, and either way the caller is released.
    QCoreApplication::postEvent(receiver, new (site.event) CCallEvent(call, fn));
    waitFor(site.done);
}
