#pragma once

#include "MqttMessage.h"

#include <cstdint>
#include <deque>
#include <mutex>

namespace orlo {

// The events waiting for the broker, bounded in count and bytes. When either
// bound is passed the oldest are dropped: the newest state of a machine is
// worth more than its history. Dropped events are counted and remembered as
// one gap (first to last number) until the publisher takes it. Thread-safe;
// nothing in here waits longer than a list operation.
class CMqttQueue final {
public:
    struct Gap {
        std::uint64_t firstSeq = 0;
        std::uint64_t lastSeq = 0;
        std::uint64_t dropped = 0;
    };

    CMqttQueue(std::size_t maxEvents, std::size_t maxBytes);

    // True when the queue was empty before (the publisher may be asleep).
    bool push(CMqttMessage message);
    // Back at the front: the broker did not take it after all.
    void pushFront(CMqttMessage message);
    bool pop(CMqttMessage& message);
    // The gap since the last call, if any.
    bool takeGap(Gap& gap);

    std::size_t size() const;
    std::uint64_t droppedTotal() const;

private:
    void dropOldestLocked();

    const std::size_t m_maxEvents;
    const std::size_t m_maxBytes;
    mutable std::mutex m_mutex;
    std::deque<CMqttMessage> m_messages; // guarded by m_mutex
    std::size_t m_bytes = 0;             // guarded by m_mutex
    Gap m_gap;                           // guarded by m_mutex
    std::uint64_t m_droppedTotal = 0;    // guarded by m_mutex
};

} // namespace orlo
