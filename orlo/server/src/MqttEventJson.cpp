#include "MqttEventJson.h"

#include "ServerUtil.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace orlo {

namespace {

constexpr int kSchemaVersion = 1;
// What a machine's texts and axes may take of a message: the broker and every
// dashboard hold the retained ones, and an NC text has no such length.
constexpr std::size_t kMaxTextBytes = 1024;
constexpr int kMaxAxes = 64;

// At most kMaxTextBytes, never ending inside a UTF-8 sequence.
std::string Bounded(const std::string& utf8)
{
    if (utf8.size() <= kMaxTextBytes)
        return utf8;
    std::size_t end = kMaxTextBytes;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xc0) == 0x80)
        --end;
    return utf8.substr(0, end);
}

// Seventeen significant digits let a reader recover the exact double, at the price of longer text:
// 0.1 is written as 0.10000000000000001.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

const char* MachineStatusText(int status)
{
    switch (status) {
    // The NC's names of the channel states behind the status (reset, interrupted); a
    // running program is told by the program status.
    case 1:
        return "reset";
    case 2:
        return "interrupted";
    case 3:
        return "alarm";
    default:
        return "unknown";
    }
}

// The broker gets the machine's happenings; the answers to one client's
// request files (result files, request states) stay with that client.
bool IsPublished(const orlo::v1::Event& message)
{
    return message.has_machine_status() || message.has_program_status() || message.has_axis_positions()
        || message.has_journal() || message.has_log_file();
}

// The name of the event's field in the protocol ("machine_status", ...).
std::string KindOf(const orlo::v1::Event& message)
{
    // Reflection finds the field that is set, so topic names follow the protocol definition. An
    // event with no kind set gives an empty string.
    const auto* oneof = orlo::v1::Event::descriptor()->FindOneofByName("kind");
    const auto* field = message.GetReflection()->GetOneofFieldDescriptor(message, oneof);
    return field ? field->name() : std::string();
}

} // namespace

CMqttEventJson::CMqttEventJson(std::string machineId)
    : m_machineId(std::move(machineId))
{
}

std::string CMqttEventJson::Quoted(const std::string& text)
{
    std::string out = "\"";
    for (const unsigned char c : Bounded(ValidUtf8(text))) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Leaves the JSON object open: whatever is appended must begin with a comma and end with the
// closing brace. The stream id is written as a string because a reader that keeps numbers as
// doubles would round 64-bit values above 2^53.
std::string CMqttEventJson::header(const char* kind, std::uint64_t streamId, std::uint64_t seq,
                                   std::int64_t timeMs) const
{
    std::ostringstream out;
    out << "{\"schema\":\"gleanix." << kind << "/" << kSchemaVersion << "\",\"kind\":\"" << kind
        << "\",\"machine_id\":" << Quoted(m_machineId) << ",\"stream_id\":\"" << streamId << "\",\"seq\":" << seq
        << ",\"time_unix_ms\":" << timeMs;
    return out.str();
}

std::string CMqttEventJson::body(const orlo::v1::Event& message)
{
    std::ostringstream out;
    switch (message.kind_case()) {
    case orlo::v1::Event::kMachineStatus: {
        const auto& m = message.machine_status();
        out << ",\"status\":" << m.status() << ",\"status_text\":\"" << MachineStatusText(m.status())
            << "\",\"alarm_text\":" << Quoted(m.alarm_text()) << ",\"text2\":" << Quoted(m.text2())
            << ",\"text3\":" << Quoted(m.text3()) << ",\"code\":" << m.code();
        break;
    }
    case orlo::v1::Event::kProgramStatus: {
        const auto& p = message.program_status();
        out << ",\"state\":" << p.state() << ",\"is_auto_mode\":" << p.is_auto_mode()
            << ",\"program_name\":" << Quoted(p.program_name()) << ",\"message\":" << Quoted(p.message());
        break;
    }
    case orlo::v1::Event::kAxisPositions: {
        out << ",\"axes\":[";
        const char* separator = "";
        const auto& axes = message.axis_positions().axes();
        for (int i = 0; i < std::min(axes.size(), kMaxAxes); ++i) {
            const auto& axis = axes.Get(i);
            out << separator << "{\"name\":" << Quoted(axis.name()) << ",\"position\":" << Number(axis.position())
                << "}";
            separator = ",";
        }
        out << "]";
        break;
    }
    case orlo::v1::Event::kJournal:
        out << ",\"name\":" << Quoted(message.journal().name()) << ",\"size\":" << message.journal().size();
        break;
    case orlo::v1::Event::kLogFile:
        out << ",\"name\":" << Quoted(message.log_file().name()) << ",\"size\":" << message.log_file().size();
        break;
    default:
        break;
    }
    return out.str() + "}";
}

// On false the message is left untouched. A repeated field value such as the sequence number
// appears both in the payload and in message.seq, which the publisher uses for its logs and its
// retained copies.
bool CMqttEventJson::toMessage(std::uint64_t streamId, const COutEvent& event, CMqttMessage& message) const
{
    if (!IsPublished(event.message))
        return false;
    const std::string kind = KindOf(event.message);
    message.subtopic = kind;
    message.seq = event.message.seq();
    // The current state of the machine, for a subscriber that comes later;
    // journals and log files are happenings, not state.
    message.retained = event.message.has_machine_status() || event.message.has_program_status()
        || event.message.has_axis_positions();
    message.payload = header(kind.c_str(), streamId, message.seq, event.message.time_unix_ms()) + body(event.message);
    return true;
}

// The time is that of the call. The last will is built when the publisher starts, so its time is
// the start, not the moment the connection broke.
CMqttMessage CMqttEventJson::state(std::uint64_t streamId, bool online) const
{
    CMqttMessage message;
    message.subtopic = "state";
    message.retained = true;
    message.payload = header("state", streamId, 0, NowUnixMs()) + ",\"online\":" + (online ? "true" : "false") + "}";
    return message;
}

// Not retained, as it concerns only those listening now. The reason goes in unescaped, so it must
// be text that needs no JSON escaping.
CMqttMessage CMqttEventJson::gap(std::uint64_t streamId, std::uint64_t firstSeq, std::uint64_t lastSeq,
                                 std::uint64_t dropped, const char* reason) const
{
    CMqttMessage message;
    message.subtopic = "gap";
    message.payload = header("gap", streamId, 0, NowUnixMs()) + ",\"first_missed_seq\":" + std::to_string(firstSeq)
        + ",\"last_missed_seq\":" + std::to_string(lastSeq) + ",\"dropped\":" + std::to_string(dropped)
        + ",\"reason\":\"" + reason + "\"}";
    return message;
}

} // namespace orlo
