#pragma once

#include <cstdint>
#include <string>

namespace orlo {

// One publication waiting for the broker: topic below the prefix, JSON
// payload, and the event's number (0 for the publisher's own messages).
struct CMqttMessage {
    std::string subtopic;
    std::string payload;
    bool retained = false;
    std::uint64_t seq = 0;

    std::size_t bytes() const { return subtopic.size() + payload.size(); }
};

} // namespace orlo
