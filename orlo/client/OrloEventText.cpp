/*
 * Turns one event from a subscription into JSON and keeps nothing between calls. toJsonLine wraps
 * toJson, which writes the fields common to every event, takes the kind's name from kindName and
 * then switches on the same oneof case to add that kind's own fields. The kinds that carry file
 * bytes hand them to addContent, which picks the key by what the bytes hold. A new kind needs a
 * case in both switches; without them it would show up as "unknown" with the common fields alone.
 */
#include "OrloEventText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QTextCodec>

namespace {

// The length is passed along, so a NUL byte inside the text does not end it. Malformed UTF-8
// becomes replacement characters instead of failing.
QString Text(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace

// Returns string literals, which live as long as the program and must not be freed. Scripts see
// these names as the "kind" value, so renaming one changes the output format.
const char* COrloEventText::kindName(const orlo::v1::Event& event)
{
    switch (event.kind_case()) {
    case orlo::v1::Event::kHello:
        return "hello";
    case orlo::v1::Event::kGap:
        return "gap";
    case orlo::v1::Event::kMachineStatus:
        return "machine_status";
    case orlo::v1::Event::kProgramStatus:
        return "program_status";
    case orlo::v1::Event::kAxisPositions:
        return "axis_positions";
    case orlo::v1::Event::kJournal:
        return "journal";
    case orlo::v1::Event::kLogFile:
        return "log_file";
    case orlo::v1::Event::kResultFile:
        return "result_file";
    case orlo::v1::Event::kRequestState:
        return "request_state";
    // Also reached for a kind that a newer server sends and this build does not know: protobuf
    // keeps such a field aside as unknown and leaves the oneof unset.
    case orlo::v1::Event::KIND_NOT_SET:
        break;
    }
    return "unknown";
}

// Adds exactly one of the two keys. Empty content counts as text and gives "content": "", while a
// lone byte 0xFF is invalid UTF-8 and gives "content_base64": "/w==".
void COrloEventText::addContent(QJsonObject& object, const std::string& content)
{
    const QByteArray bytes(content.data(), static_cast<int>(content.size()));
    QTextCodec::ConverterState state;
    // The state argument is what reports the invalid characters; without it they would be replaced
    // silently and binary data would pass for text.
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0)
        object.insert(QStringLiteral("content"), text);
    else
        object.insert(QStringLiteral("content_base64"), QString::fromLatin1(bytes.toBase64()));
}

QJsonObject COrloEventText::toJson(const orlo::v1::Event& event)
{
    QJsonObject o;
    // JSON numbers are doubles here, exact for whole numbers up to 2^53: 9007199254740993 would
    // come out as 9007199254740992.
    o.insert(QStringLiteral("seq"), static_cast<double>(event.seq()));
    o.insert(QStringLiteral("time_unix_ms"), static_cast<double>(event.time_unix_ms()));
    o.insert(QStringLiteral("kind"), QString::fromLatin1(kindName(event)));
    switch (event.kind_case()) {
    case orlo::v1::Event::kHello:
        // Written as a decimal string, so every digit survives, unlike the sequence numbers that
        // are cast to double.
        o.insert(QStringLiteral("stream_id"), QString::number(event.hello().stream_id()));
        o.insert(QStringLiteral("last_seq"), static_cast<double>(event.hello().last_seq()));
        o.insert(QStringLiteral("oldest_seq"), static_cast<double>(event.hello().oldest_seq()));
        break;
    case orlo::v1::Event::kGap:
        o.insert(QStringLiteral("first_missed_seq"), static_cast<double>(event.gap().first_missed_seq()));
        o.insert(QStringLiteral("last_missed_seq"), static_cast<double>(event.gap().last_missed_seq()));
        break;
    case orlo::v1::Event::kMachineStatus: {
        const auto& m = event.machine_status();
        o.insert(QStringLiteral("status"), m.status());
        o.insert(QStringLiteral("alarm_text"), Text(m.alarm_text()));
        o.insert(QStringLiteral("text2"), Text(m.text2()));
        o.insert(QStringLiteral("text3"), Text(m.text3()));
        o.insert(QStringLiteral("code"), m.code());
        break;
    }
    case orlo::v1::Event::kProgramStatus: {
        const auto& p = event.program_status();
        o.insert(QStringLiteral("state"), p.state());
        o.insert(QStringLiteral("is_auto_mode"), p.is_auto_mode());
        o.insert(QStringLiteral("program_name"), Text(p.program_name()));
        o.insert(QStringLiteral("message"), Text(p.message()));
        break;
    }
    case orlo::v1::Event::kAxisPositions: {
        // The one nested value: an axis X at 12.5 becomes {"name":"X","position":12.5}. The
        // message's order is kept, and an event without axes gives an empty array, not a missing
        // key.
        QJsonArray axes;
        for (const auto& axis : event.axis_positions().axes())
            axes.append(QJsonObject {{QStringLiteral("name"), Text(axis.name())},
                                     {QStringLiteral("position"), axis.position()}});
        o.insert(QStringLiteral("axes"), axes);
        break;
    }
    case orlo::v1::Event::kJournal: {
        const auto& j = event.journal();
        o.insert(QStringLiteral("name"), Text(j.name()));
        o.insert(QStringLiteral("size"), static_cast<double>(j.size()));
        // addContent runs whatever this flag says, so a reader needs the flag to tell an empty
        // journal from one whose content was left out.
        o.insert(QStringLiteral("content_omitted"), j.content_omitted());
        addContent(o, j.content());
        break;
    }
    case orlo::v1::Event::kLogFile:
        o.insert(QStringLiteral("name"), Text(event.log_file().name()));
        o.insert(QStringLiteral("size"), static_cast<double>(event.log_file().size()));
        addContent(o, event.log_file().content());
        break;
    case orlo::v1::Event::kResultFile: {
        const auto& r = event.result_file();
        o.insert(QStringLiteral("request_id"), static_cast<double>(r.request_id()));
        o.insert(QStringLiteral("request_file_name"), Text(r.request_file_name()));
        o.insert(QStringLiteral("name"), Text(r.name()));
        o.insert(QStringLiteral("size"), static_cast<double>(r.size()));
        addContent(o, r.content());
        break;
    }
    case orlo::v1::Event::kRequestState: {
        const auto& s = event.request_state();
        o.insert(QStringLiteral("request_id"), static_cast<double>(s.request_id()));
        o.insert(QStringLiteral("request_file_name"), Text(s.request_file_name()));
        // Any value other than these two, including one this build does not know, is written as
        // "unspecified".
        o.insert(QStringLiteral("state"), s.state() == orlo::v1::RequestState::STATE_SUCCEEDED ? QStringLiteral("succeeded")
                                          : s.state() == orlo::v1::RequestState::STATE_FAILED  ? QStringLiteral("failed")
                                                                                              : QStringLiteral("unspecified"));
        break;
    }
    case orlo::v1::Event::KIND_NOT_SET:
        break;
    }
    return o;
}

QByteArray COrloEventText::toJsonLine(const orlo::v1::Event& event)
{
    // Compact output has no line breaks, and those inside strings are escaped, so one event stays
    // one line. QJsonObject sorts its keys, so the order of the inserts above does not show.
    return QJsonDocument(toJson(event)).toJson(QJsonDocument::Compact);
}
