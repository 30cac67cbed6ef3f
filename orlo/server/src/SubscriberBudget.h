#pragma once

#include <atomic>
#include <cstddef>

namespace orlo {

struct COutEvent;

// The memory that the subscriptions hold together: every event waiting in a live queue or
// being written, counted once however many subscriptions hold it (they share it). Over the
// bound, the hub drops the subscribers furthest behind, as a stalled one is dropped by its
// own queue's bound.
class CSubscriberBudget final {
public:
    explicit CSubscriberBudget(std::size_t maxBytes);

    // A subscription took the event into its live queue / is done with it.
    void hold(const COutEvent& event);
    void release(const COutEvent& event);

    bool over() const { return m_held.load() > m_maxBytes; }
    std::size_t heldBytes() const { return m_held.load(); }
    std::size_t maxBytes() const { return m_maxBytes; }

private:
    const std::size_t m_maxBytes;
    std::atomic<std::size_t> m_held {0};
};

} // namespace orlo
