/*
 * Moves one client's events from two queues to its stream, one write at a time. An entry point
 * that can make a step due changes the state under the mutex, lets nextLocked choose that step,
 * unlocks and has act carry it out; onWriteDone does the same, so writes follow each other until
 * both queues are empty. Closing, from whichever side, empties the queues at once, reports their
 * events as undelivered and leaves the finish until no write is in flight.
 */
#include "SubscriberQueue.h"

#include "ServerLog.h"
#include "SubscriberBudget.h"

namespace orlo {

CSubscriberQueue::CSubscriberQueue(IStream* stream, std::string peer, std::string clientId,
                                   std::size_t maxEvents, std::size_t maxBytes, CSubscriberBudget& budget,
                                   CServerLog& log)
    : m_peer(std::move(peer))
    , m_clientId(std::move(clientId))
    , m_maxEvents(maxEvents)
    , m_maxBytes(maxBytes)
    , m_budget(budget)
    , m_log(log)
    , m_stream(stream)
{
}

void CSubscriberQueue::preload(std::shared_ptr<const COutEvent> event)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_preloaded.push_back(std::move(event));
}

bool CSubscriberQueue::enqueue(std::shared_ptr<const COutEvent> event)
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    if (m_closing || !m_stream) {
        lock.unlock();
        event->delivered(m_peer, false);
        return false;
    }
    // The event being written has left m_live and no longer counts here. With m_maxEvents 3, one
    // event in flight and three waiting are accepted and the next one drops the client. An event
    // larger than m_maxBytes does so even when the queue is empty.
    if (m_live.size() >= m_maxEvents || m_liveBytes + event->bytes > m_maxBytes) {
        drop(lock,
             grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED,
                          "Client fell behind by more than " + std::to_string(m_maxEvents)
                              + " events; resume after seq " + std::to_string(m_lastSentSeq)),
             "Dropped a subscribed client that stopped reading.", std::move(event));
        return false;
    }
    m_liveBytes += event->bytes;
    // Balanced by takeQueuedLocked if the event is still waiting at the end, otherwise by
    // releaseCurrentLocked.
    m_budget.hold(*event);
    m_live.push_back(std::move(event));
    const Next next = nextLocked();
    lock.unlock();
    act(next);
    return true;
}

void CSubscriberQueue::drop(std::unique_lock<std::recursive_mutex>& lock, const grpc::Status& status,
                            const std::string& why, std::shared_ptr<const COutEvent> extra)
{
    // Taken before the queue is emptied, for the log line; preloaded events and extra are not in
    // this number.
    const std::size_t behind = m_live.size();
    const std::uint64_t lastSeq = m_lastSentSeq;
    m_closing = true;
    m_finalStatus = status;
    Events dropped = takeQueuedLocked();
    if (extra)
        dropped.push_back(std::move(extra));
    // The write in flight no longer counts: it is cancelled now, and gRPC lets go of
    // it as soon as it learns of that.
    releaseCurrentLocked();
    // A write stuck on a full connection only ends when the call is
    // cancelled. That happens under the lock: the stream's onDone takes
    // it too, so the stream cannot be done and freed meanwhile.
    if (m_writing)
        m_stream->cancel();
    // Nothing while the cancelled write is still out: its onWriteDone then brings the finish. Also
    // Nothing when that reaction already ran inside cancel() and took the finish.
    const Next next = nextLocked();
    lock.unlock();
    m_log.warning(why + " Peer=" + m_peer + ", QueuedEvents=" + std::to_string(behind)
                  + ", LastSentSeq=" + std::to_string(lastSeq));
    reportUndelivered(dropped);
    act(next);
}

std::uint64_t CSubscriberQueue::oldestHeldSeq()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A live event in flight came from the front of m_live, so it is older than those still
    // waiting. A preloaded one in flight is not held and is passed over.
    if (m_currentHeld)
        return m_current->seq;
    return m_live.empty() ? 0 : m_live.front()->seq;
}

void CSubscriberQueue::dropOverBudget(const CSubscriberBudget& budget)
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    if (m_closing || !m_stream)
        return;
    drop(lock,
         grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED,
                      "Subscribers together fell behind by more than " + std::to_string(budget.maxBytes())
                          + " bytes and this client furthest; resume after seq " + std::to_string(m_lastSentSeq)),
         "Dropped the subscribed client furthest behind: subscribers hold more than their memory budget.");
}

void CSubscriberQueue::start()
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    // Live events enqueued before this only wait, so the preloaded ones go out ahead of them.
    m_started = true;
    const Next next = nextLocked();
    lock.unlock();
    act(next);
}

void CSubscriberQueue::close(const grpc::Status& status)
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    if (m_closing || !m_stream)
        return;
    // Unlike drop, this cancels nothing: a write in progress runs to its end, and onWriteDone then
    // finishes the stream.
    m_closing = true;
    m_finalStatus = status;
    Events dropped = takeQueuedLocked();
    const Next next = nextLocked();
    lock.unlock();
    reportUndelivered(dropped);
    act(next);
}

void CSubscriberQueue::onWriteDone(bool ok)
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    // Must come before m_current is moved away, because it reads the event's size through it.
    releaseCurrentLocked();
    std::shared_ptr<const COutEvent> written = std::move(m_current);
    m_writing = false;
    Events dropped;
    // A queue already closing keeps its first status, so a client dropped for falling behind is
    // not told "Stream broken" instead.
    if (!ok && !m_closing) {
        m_closing = true;
        m_finalStatus = grpc::Status(grpc::StatusCode::UNAVAILABLE, "Stream broken");
        dropped = takeQueuedLocked();
    }
    const Next next = nextLocked();
    lock.unlock();
    if (written)
        written->delivered(m_peer, ok);
    reportUndelivered(dropped);
    act(next);
}

void CSubscriberQueue::onCancel()
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    if (m_closing)
        return;
    m_closing = true;
    m_finalStatus = grpc::Status::CANCELLED;
    Events dropped = takeQueuedLocked();
    const Next next = nextLocked();
    lock.unlock();
    reportUndelivered(dropped);
    act(next);
}

void CSubscriberQueue::onDone()
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    // From here on nextLocked answers Nothing and enqueue refuses, so the stream pointer is not
    // used again.
    m_stream = nullptr;
    m_closing = true;
    Events dropped = takeQueuedLocked();
    lock.unlock();
    reportUndelivered(dropped);
}

CSubscriberQueue::Next CSubscriberQueue::nextLocked()
{
    if (!m_stream || !m_started || m_writing || m_finished)
        return Next::Nothing;
    if (m_closing) {
        // Set as the finish is handed out, so a second caller gets Nothing and the stream is
        // finished once.
        m_finished = true;
        return Next::Finish;
    }
    Events& source = m_preloaded.empty() ? m_live : m_preloaded;
    if (source.empty())
        return Next::Nothing;
    m_current = std::move(source.front());
    source.pop_front();
    // Only events from m_live were counted in the budget, so only those may be released later.
    m_currentHeld = &source == &m_live;
    if (m_currentHeld)
        m_liveBytes -= m_current->bytes;
    // An event with seq 0 leaves the resume point alone: after 41 and then a 0, a drop still names
    // 41.
    if (m_current->seq != 0)
        m_lastSentSeq = m_current->seq;
    m_writing = true;
    return Next::Write;
}

void CSubscriberQueue::act(Next next)
{
    // Safe without the lock: the stream cannot be done while a write is being
    // started (no finish then), and only the one finishing calls finish.
    switch (next) {
    case Next::Nothing:
        break;
    case Next::Write:
        // m_current stays put without the lock: while m_writing is set no other event replaces it,
        // and it keeps the buffer alive until onWriteDone.
        m_stream->startWrite(m_current->wire);
        break;
    case Next::Finish:
        m_stream->finish(m_finalStatus);
        break;
    }
}

CSubscriberQueue::Events CSubscriberQueue::takeQueuedLocked()
{
    Events taken;
    taken.swap(m_live);
    // Done before the preloaded events join the list, as those were never held.
    for (const auto& event : taken)
        m_budget.release(*event);
    for (auto& event : m_preloaded)
        taken.push_back(std::move(event));
    m_preloaded.clear();
    m_liveBytes = 0;
    return taken;
}

void CSubscriberQueue::releaseCurrentLocked()
{
    if (m_currentHeld)
        m_budget.release(*m_current);
    // Makes a second call harmless, as when drop has released the event and its onWriteDone
    // follows.
    m_currentHeld = false;
}

void CSubscriberQueue::reportUndelivered(const Events& events) const
{
    for (const auto& event : events)
        event->delivered(m_peer, false);
}

} // namespace orlo
