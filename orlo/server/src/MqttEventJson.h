#pragma once

#include "MqttMessage.h"
#include "OutEvent.h"

#include <cstdint>
#include <string>

namespace orlo {

// The broker's view of the event stream: one topic and one JSON schema per
// event kind, every payload carrying schema, machine, stream id, sequence
// number and time. Journal and log files are announced by name and size
// only: their content stays with the gRPC link (FetchJournal).
class CMqttEventJson final {
public:
    explicit CMqttEventJson(std::string machineId);

    // False for the kinds that are not published: the answers to one
    // client's request files, and the stream's own hello and gap.
    bool toMessage(std::uint64_t streamId, const COutEvent& event, CMqttMessage& message) const;
    // The retained online/offline state (also the broker's last will).
    CMqttMessage state(std::uint64_t streamId, bool online) const;
    // The publisher's own gap notice: events it dropped before the broker took them.
    CMqttMessage gap(std::uint64_t streamId, std::uint64_t firstSeq, std::uint64_t lastSeq,
                     std::uint64_t dropped, const char* reason) const;

    // A JSON string literal of UTF-8 text.
    static std::string Quoted(const std::string& text);

private:
    std::string header(const char* kind, std::uint64_t streamId, std::uint64_t seq, std::int64_t timeMs) const;
    static std::string body(const orlo::v1::Event& message);

    const std::string m_machineId;
};

} // namespace orlo
