/*
 * Feeds one client's stream from a preloaded and a live queue, one write at a time. enqueue,
 * start, close, onWriteDone and onCancel change the state under the mutex, let nextLocked choose a
 * step, then unlock and have act carry it out. The end of each write comes back through
 * onWriteDone, which asks for the next step. Once m_closing is set, no new write starts and the
 * final status no longer changes; queued events are then reported as undelivered.
 */
#include "SubscriberQueue.h"

#include "ServerLog.h"

namespace orlo {

CSubscriberQueue::CSubscriberQueue(IStream* stream, std::string peer, std::string clientId,
                                   std::size_t maxEvents, std::size_t maxBytes, CServerLog& log)
    : m_peer(std::move(peer))
    , m_clientId(std::move(clientId))
    , m_maxEvents(maxEvents)
    , m_maxBytes(maxBytes)
    , m_log(log)
    , m_stream(stream)
{
}

// Nothing is sent here: nextLocked gives no step until start has run. These events count towards
// neither bound in enqueue.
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
    // Only waiting live events count; the one in flight has already left m_live and m_liveBytes.
    // With m_maxEvents 2, one live event in flight and two waiting, the next one closes the queue.
    // An event larger than m_maxBytes does so even when nothing is waiting.
    if (m_live.size() >= m_maxEvents || m_liveBytes + event->bytes > m_maxBytes) {
        const std::size_t behind = m_live.size();
        const std::uint64_t lastSeq = m_lastSentSeq;
        // Set before the cancel below: should that run onCancel at once on this thread, it finds
        // the queue closing and keeps the RESOURCE_EXHAUSTED status.
        m_closing = true;
        m_finalStatus = grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED,
                                     "Client fell behind by more than " + std::to_string(m_maxEvents)
                                         + " events; resume after seq " + std::to_string(lastSeq));
        Events dropped = takeQueuedLocked();
        dropped.push_back(std::move(event));
        // A write stuck on a full connection only ends when the call is
        // cancelled. That happens under the lock: the stream's onDone takes
        // it too, so the stream cannot be done and freed meanwhile.
        if (m_writing)
            m_stream->cancel();
        const Next next = nextLocked();
        lock.unlock();
        m_log.warning("Dropped a subscribed client that stopped reading. Peer=" + m_peer
                      + ", QueuedEvents=" + std::to_string(behind) + ", LastSentSeq="
                      + std::to_string(lastSeq));
        reportUndelivered(dropped);
        act(next);
        return false;
    }
    m_liveBytes += event->bytes;
    m_live.push_back(std::move(event));
    const Next next = nextLocked();
    lock.unlock();
    act(next);
    return true;
}

void CSubscriberQueue::start()
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    m_started = true;
    const Next next = nextLocked();
    lock.unlock();
    act(next);
}

// With a write in flight or before start, nextLocked gives Nothing here; onWriteDone or start then
// picks up the Finish.
void CSubscriberQueue::close(const grpc::Status& status)
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    if (m_closing || !m_stream)
        return;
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
    // Taken out before nextLocked, which may put the next event into m_current.
    std::shared_ptr<const COutEvent> written = std::move(m_current);
    m_writing = false;
    Events dropped;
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
    m_stream = nullptr;
    m_closing = true;
    Events dropped = takeQueuedLocked();
    lock.unlock();
    reportUndelivered(dropped);
}

// Decides and records in one go: m_writing or m_finished is set before the step is returned, so
// another thread asking meanwhile gets Nothing. The caller must pass the result to act, or the
// stream stalls.
CSubscriberQueue::Next CSubscriberQueue::nextLocked()
{
    if (!m_stream || !m_started || m_writing || m_finished)
        return Next::Nothing;
    if (m_closing) {
        m_finished = true;
        return Next::Finish;
    }
    Events& source = m_preloaded.empty() ? m_live : m_preloaded;
    if (source.empty())
        return Next::Nothing;
    m_current = std::move(source.front());
    source.pop_front();
    if (&source == &m_live)
        m_liveBytes -= m_current->bytes;
    // Events numbered 0 leave the last number alone: after 7, an event with 0 keeps 7.
    if (m_current->message.seq() != 0)
        m_lastSentSeq = m_current->message.seq();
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
        m_stream->startWrite(m_current->message);
        break;
    case Next::Finish:
        m_stream->finish(m_finalStatus);
        break;
    }
}

// m_current is left out, because onWriteDone reports that one.
CSubscriberQueue::Events CSubscriberQueue::takeQueuedLocked()
{
    Events taken;
    taken.swap(m_live);
    for (auto& event : m_preloaded)
        taken.push_back(std::move(event));
    m_preloaded.clear();
    m_liveBytes = 0;
    return taken;
}

void CSubscriberQueue::reportUndelivered(const Events& events) const
{
    for (const auto& event : events)
        event->delivered(m_peer, false);
}

} // namespace orlo
