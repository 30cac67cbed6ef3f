/*
 * A mutex-guarded queue that keeps the newest messages within a count and a byte bound. push drops
 * from the front when a bound is passed and records the loss as a gap, which takeGap hands over
 * and clears; the running total is kept. Every change to the list also adjusts m_bytes.
 */
#include "MqttQueue.h"

namespace orlo {

CMqttQueue::CMqttQueue(std::size_t maxEvents, std::size_t maxBytes)
    : m_maxEvents(maxEvents)
    , m_maxBytes(maxBytes)
{
}

bool CMqttQueue::push(CMqttMessage message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool wasEmpty = m_messages.empty();
    m_bytes += message.bytes();
    m_messages.push_back(std::move(message));
    // The newest event stays even when it alone is larger than the byte bound.
    while (m_messages.size() > m_maxEvents || (m_bytes > m_maxBytes && m_messages.size() > 1))
        dropOldestLocked();
    return wasEmpty;
}

// The bounds are not applied here, so the queue may exceed them until the next push.
void CMqttQueue::pushFront(CMqttMessage message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bytes += message.bytes();
    m_messages.push_front(std::move(message));
}

bool CMqttQueue::pop(CMqttMessage& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_messages.empty())
        return false;
    message = std::move(m_messages.front());
    m_messages.pop_front();
    // The size is taken from the caller's message, which holds the text after the move.
    m_bytes -= message.bytes();
    return true;
}

bool CMqttQueue::takeGap(Gap& gap)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_gap.dropped == 0)
        return false;
    gap = m_gap;
    m_gap = Gap {};
    return true;
}

std::size_t CMqttQueue::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages.size();
}

std::uint64_t CMqttQueue::droppedTotal() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_droppedTotal;
}

// The caller holds the lock and the queue is not empty. Dropping 5, 6 and 8 gives first 5, last 8,
// dropped 3: numbers that were never queued can lie in between.
void CMqttQueue::dropOldestLocked()
{
    const CMqttMessage& oldest = m_messages.front();
    if (m_gap.dropped == 0)
        m_gap.firstSeq = oldest.seq;
    m_gap.lastSeq = oldest.seq;
    ++m_gap.dropped;
    ++m_droppedTotal;
    m_bytes -= oldest.bytes();
    m_messages.pop_front();
}

} // namespace orlo
