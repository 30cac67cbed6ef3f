/*
 * Gives each event the next number, stores it in the history and passes it to the matching
 * subscriber queues. m_publishMutex is held through a whole publish() or attach(), so a new
 * subscription sees an event either in its replay or live. m_mutex guards the data for short
 * stretches and is released before a queue is fed, asked or closed, since a stream that ends there
 * comes back through detach().
 */
#include "EventHub.h"

#include "ServerUtil.h"
#include "SubscriberQueue.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace orlo {

namespace {

std::uint64_t NewStreamId()
{
    const std::string hex = SecureRandomHex(8);
    std::uint64_t id = hex.empty() ? static_cast<std::uint64_t>(NowUnixMs()) : std::stoull(hex, nullptr, 16);
    // Zero is kept free because a resume request with stream id 0 counts as naming no run.
    return id == 0 ? 1 : id;
}

std::shared_ptr<const COutEvent> ControlEvent(orlo::v1::Event message)
{
    auto event = std::make_shared<COutEvent>();
    message.set_time_unix_ms(NowUnixMs());
    event->message = std::move(message);
    event->seal();
    return event;
}

} // namespace

CEventHub::CEventHub(std::size_t historyEvents, std::size_t historyBytes, std::size_t subscribersBytes,
                     std::size_t subscriptionsPerClient)
    : m_streamId(NewStreamId())
    , m_maxEvents(historyEvents)
    , m_maxBytes(historyBytes)
    , m_subscriptionsPerClient(subscriptionsPerClient)
    , m_budget(subscribersBytes)
{
}

std::size_t CEventHub::publish(const std::shared_ptr<COutEvent>& event)
{
    std::lock_guard<std::mutex> publishLock(m_publishMutex);
    std::vector<std::shared_ptr<CSubscriberQueue>> targets;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        event->seq = ++m_lastSeq;
        event->message.set_seq(event->seq);
        event->message.set_time_unix_ms(NowUnixMs());
    }
    if (m_tap)
        m_tap(*event);
    // Number and time are set before sealing, and the size is read only after it.
    event->seal();
    {
        // Nothing reads the history but attach, which waits for m_publishMutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_history.push_back(event);
        m_historyBytes += event->bytes;
        trimHistoryLocked();
        for (const auto& queue : m_queues) {
            if (event->isFor(queue->peer(), queue->clientId()))
                targets.push_back(queue);
        }
    }
    // Queues are fed outside m_mutex: a stream may end (and detach) from
    // within the write it starts.
    std::size_t taken = 0;
    // targets holds shared pointers, so a queue that detaches meanwhile stays alive until this
    // loop is done.
    for (const auto& queue : targets)
        taken += queue->enqueue(event) ? 1 : 0;
    if (m_budget.over())
        dropFurthestBehind();
    return taken;
}

void CEventHub::announce(const std::shared_ptr<COutEvent>& event)
{
    // Without a tap no number is used up. With one, subscribers see a jump, since the announced
    // event enters neither history nor queues.
    if (!m_tap)
        return;
    std::lock_guard<std::mutex> publishLock(m_publishMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        event->seq = ++m_lastSeq;
        event->message.set_seq(event->seq);
        event->message.set_time_unix_ms(NowUnixMs());
    }
    m_tap(*event);
}

// Runs inside publish(), with m_publishMutex held. The queue whose oldest waiting event has the
// lowest number goes first, and dropping stops as soon as the budget is met.
void CEventHub::dropFurthestBehind()
{
    Queues queues;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        queues = m_queues;
    }
    // Asked outside m_mutex: a queue's lock comes first (a stream ending under it detaches).
    std::vector<std::pair<std::uint64_t, std::shared_ptr<CSubscriberQueue>>> holding;
    for (const auto& queue : queues) {
        const std::uint64_t oldest = queue->oldestHeldSeq();
        // Zero means the queue holds nothing, so dropping it would free nothing.
        if (oldest != 0)
            holding.emplace_back(oldest, queue);
    }
    std::sort(holding.begin(), holding.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : holding) {
        if (!m_budget.over())
            break;
        entry.second->dropOverBudget(m_budget);
    }
}

grpc::Status CEventHub::attach(const std::shared_ptr<CSubscriberQueue>& queue,
                               const orlo::v1::SubscribeRequest& request)
{
    // Waits for a publish() under way: its event may be numbered but not yet in the history, and
    // would be missed by both the replay and the live feed.
    std::lock_guard<std::mutex> publishLock(m_publishMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return grpc::Status(grpc::StatusCode::UNAVAILABLE, "Server stopping");
    // Checked before anything is preloaded, so a refused queue is left untouched.
    if (subscriptionsOfLocked(queue->peer()) >= m_subscriptionsPerClient)
        return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED,
                            "This client has " + std::to_string(m_subscriptionsPerClient)
                                + " subscriptions open already, as many as one client may");
    orlo::v1::Event hello;
    hello.mutable_hello()->set_stream_id(m_streamId);
    hello.mutable_hello()->set_last_seq(m_lastSeq);
    hello.mutable_hello()->set_oldest_seq(m_history.empty() ? 0 : m_history.front()->seq);
    // The order is fixed: hello, then a gap if there is one, then the held events, and only then
    // the queue joins m_queues for live ones.
    queue->preload(ControlEvent(std::move(hello)));
    if (request.resume())
        preloadResumeLocked(*queue, request);
    m_queues.insert(queue);
    return grpc::Status::OK;
}

std::size_t CEventHub::subscriptionsOfLocked(const std::string& peer) const
{
    return static_cast<std::size_t>(std::count_if(m_queues.begin(), m_queues.end(),
                                                  [&peer](const auto& queue) { return queue->peer() == peer; }));
}

void CEventHub::preloadResumeLocked(CSubscriberQueue& queue, const orlo::v1::SubscribeRequest& request) const
{
    // Numbers of another run (its stream id, or beyond what this run has
    // published: the client missed a restart) cannot be resumed; what that
    // run published after them is lost, so a gap always follows, covering
    // this run's events no longer held (none when all are).
    const bool otherRun = (request.stream_id() != 0 && request.stream_id() != m_streamId)
        || request.resume_after_seq() > m_lastSeq;
    // After a restart the client's number means nothing here, so the replay starts from the first
    // event held.
    const std::uint64_t after = otherRun ? 0 : request.resume_after_seq();
    // With an empty history this is the next number to be given, so a gap reaches up to the last
    // one published.
    const std::uint64_t oldest = m_history.empty() ? m_lastSeq + 1 : m_history.front()->seq;
    // Resuming after 10 with 15 to 20 held gives a gap from 11 to 14, then the replay. For another
    // run with everything from 1 held, the gap runs from 1 to 0 and so covers nothing.
    if (otherRun || (after + 1 < oldest && m_lastSeq > after)) {
        orlo::v1::Event gap;
        gap.mutable_gap()->set_first_missed_seq(after + 1);
        gap.mutable_gap()->set_last_missed_seq(oldest - 1);
        queue.preload(ControlEvent(std::move(gap)));
    }
    for (const auto& event : m_history) {
        if (event->seq > after && event->isFor(queue.peer(), queue.clientId()))
            queue.preload(event);
    }
}

void CEventHub::detach(const std::shared_ptr<CSubscriberQueue>& queue)
{
    // Takes m_mutex alone: it can be called from within a write that publish() started, on a
    // thread that holds m_publishMutex already.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queues.erase(queue);
}

std::size_t CEventHub::subscriberCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queues.size();
}

bool CEventHub::hasSubscriberFor(const std::string& peer, const std::string& clientId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& queue : m_queues) {
        if (COutEvent::IsFor(peer, clientId, queue->peer(), queue->clientId()))
            return true;
    }
    return false;
}

void CEventHub::closeAll(const grpc::Status& status)
{
    Queues queues;
    {
        std::lock_guard<std::mutex> publishLock(m_publishMutex);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the same lock as the copy is made, so no queue can attach in between and be
        // left open.
        m_closed = true;
        queues = m_queues;
    }
    // Works on the copy because closing a queue may detach it, which needs m_mutex and changes
    // m_queues.
    for (const auto& queue : queues)
        queue->close(status);
}

void CEventHub::trimHistoryLocked()
{
    // The limit on events is strict, but the one on bytes spares the newest event: a single event
    // larger than m_maxBytes is still held for clients that resume.
    while (m_history.size() > m_maxEvents || (m_historyBytes > m_maxBytes && m_history.size() > 1)) {
        m_historyBytes -= m_history.front()->bytes;
        m_history.pop_front();
    }
}

} // namespace orlo
