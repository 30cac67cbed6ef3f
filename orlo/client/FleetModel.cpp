/*
 * Builds a picture of each machine from the messages published under one prefix, and gives it out
 * as JSON. A message passes through checks of its topic and header, then the lookup of its
 * machine, then the check of its stream and number, and only then changes the machine's facts. The
 * shown state is derived from those facts after a change, and its start time moves when the state
 * differs or, for an offline machine, when a later message proves it was still there. Refused
 * messages are counted, and the last reason is kept.
 */
#include "FleetModel.h"

#include "FleetText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

const QStringList kKinds {QStringLiteral("state"), QStringLiteral("machine_status"), QStringLiteral("program_status"),
                          QStringLiteral("axis_positions"), QStringLiteral("journal"), QStringLiteral("log_file"),
                          QStringLiteral("gap")};
const char* const kProgramStates[] = {"idle", "started", "finished", "cancelled"};
// Compared as text with the schema's major number; a message with another major is refused.
constexpr int kKnownSchemaMajor = 1;
constexpr double kMaxExactInteger = 9007199254740992.0; // 2^53: beyond it a double is not a count

// The default of -1 makes a missing or non-numeric value fail as well: 3 passes, while 3.5, -1 and
// "3" do not.
bool IsCount(const QJsonValue& value)
{
    const double number = value.toDouble(-1);
    return value.isDouble() && number >= 0 && number <= kMaxExactInteger && std::floor(number) == number;
}

// A missing or non-string field gives an empty text, so callers need no check of their own.
QString Text(const QJsonObject& payload, const char* key)
{
    return CFleetText::cut(payload.value(QLatin1String(key)).toString(), CFleetModel::kMaxTextUnits);
}

QJsonValue OrNull(bool present, const QJsonObject& object)
{
    return present ? QJsonValue(object) : QJsonValue(QJsonValue::Null);
}

} // namespace

CFleetModel::CFleetModel(QString prefix)
    : m_prefix(std::move(prefix))
{
}

// Returns false so that a check can count its refusal and leave in one statement.
bool CFleetModel::reject(const QString& reason)
{
    ++m_rejected;
    m_lastRejected = reason;
    return false;
}

// The order matters: parse() comes before machineFor(), so a malformed message can neither create
// a machine nor push one out, and takeNumber() comes before update(), so a repeated message cannot
// overwrite newer facts.
bool CFleetModel::apply(const QByteArray& topic, const QByteArray& payload, qint64 receivedMs)
{
    CMessage message;
    if (!parse(topic, payload, receivedMs, message))
        return false;
    // An empty payload has no stream, number or time, so it goes round the checks that need them
    // and never creates a machine.
    if (payload.isEmpty())
        return forget(message.id, message.kind);
    CMachine* machine = machineFor(message.id);
    if (!machine)
        return reject(QStringLiteral("too many machines"));
    if (!takeNumber(*machine, message))
        return false;
    update(*machine, message);
    return true;
}

bool CFleetModel::parse(const QByteArray& topic, const QByteArray& payload, qint64 receivedMs, CMessage& message)
{
    const QString topicText = QString::fromUtf8(topic);
    const QString head = m_prefix + QLatin1Char('/');
    // With the prefix "plant", "plant/m1/state" leaves "m1" and "state". One level more, or
    // another prefix, gives a list whose size is not 2 and is refused below.
    const QStringList levels = topicText.startsWith(head) ? topicText.mid(head.size()).split(QLatin1Char('/')) : QStringList();
    if (levels.size() != 2 || levels.at(0).isEmpty() || levels.at(0).size() > kMaxIdUnits)
        return reject(QStringLiteral("topic is not PREFIX/<id>/<kind>"));
    message.id = levels.at(0);
    message.kind = levels.at(1);
    if (!kKinds.contains(message.kind))
        return reject(QStringLiteral("unknown kind"));
    // Topic and kind are valid by now, which is all that a deletion needs.
    if (payload.isEmpty())
        return true;
    // Checked before the JSON is parsed, so an oversized payload costs no parsing.
    if (payload.size() > kMaxPayloadBytes)
        return reject(QStringLiteral("payload too large"));
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    if (!document.isObject())
        return reject(QStringLiteral("payload is not a JSON object"));
    message.payload = document.object();
    const QJsonObject& o = message.payload;
    if (o.value(QStringLiteral("kind")).toString() != message.kind || o.value(QStringLiteral("machine_id")).toString() != message.id)
        return reject(QStringLiteral("payload disagrees with its topic"));
    static const QRegularExpression schema(QStringLiteral("^gleanix\\.([a-z_]+)/([0-9]+)(\\.[0-9]+)?$"));
    const QRegularExpressionMatch match = schema.match(o.value(QStringLiteral("schema")).toString());
    // The kind in the schema must match too, and the minor number is ignored: with major 1, "/1"
    // and "/1.7" are taken and "/2" is refused.
    if (!match.hasMatch() || match.captured(1) != message.kind || match.captured(2) != QString::number(kKnownSchemaMajor))
        return reject(QStringLiteral("unknown schema"));
    // Kept as text, since a JSON number read as a double could not hold 20 digits exactly.
    static const QRegularExpression streamId(QStringLiteral("^[0-9]{1,20}$"));
    if (!streamId.match(o.value(QStringLiteral("stream_id")).toString()).hasMatch() || !IsCount(o.value(QStringLiteral("seq")))
        || !IsCount(o.value(QStringLiteral("time_unix_ms"))))
        return reject(QStringLiteral("malformed header"));
    // A clock ahead of ours, or a forged time, would pin a state forever.
    message.timeMs = std::min<qint64>(static_cast<qint64>(o.value(QStringLiteral("time_unix_ms")).toDouble()), receivedMs);
    return true;
}

bool CFleetModel::forget(const QString& id, const QString& kind)
{
    // An empty retained message deletes the topic: the machine, or what the topic said.
    auto it = m_machines.find(id);
    // Nothing is known of this machine, so the deletion already holds and counts as taken.
    if (it == m_machines.end())
        return true;
    if (kind == QLatin1String("state")) {
        // Stream and numbers go with the machine, so a later message under this id starts from
        // nothing.
        m_machines.erase(it);
        return true;
    }
    if (kind == QLatin1String("machine_status")) {
        it->machineStatus = 0;
        it->alarmText.clear();
    } else if (kind == QLatin1String("program_status")) {
        it->programState = -1;
        it->programName.clear();
    }
    // A deletion carries no time, so a state that changes through it is dated by the machine's
    // last message.
    updateState(*it, it->lastMessageMs);
    return true;
}

// Returns a pointer into the map, valid as long as that machine stays in it, or null when the map
// is full of online machines.
CFleetModel::CMachine* CFleetModel::machineFor(const QString& id)
{
    auto it = m_machines.find(id);
    if (it != m_machines.end())
        return &it.value();
    if (m_machines.size() >= kMaxMachines) {
        // Room for a new machine is made by the one offline the longest, never by a live one.
        auto oldest = m_machines.end();
        for (auto candidate = m_machines.begin(); candidate != m_machines.end(); ++candidate) {
            // With two machines offline since 100 and 200, the one since 100 goes. On equal times
            // the strict comparison keeps the first in id order.
            if (!candidate->online && (oldest == m_machines.end() || candidate->stateSinceMs < oldest->stateSinceMs))
                oldest = candidate;
        }
        if (oldest == m_machines.end())
            return nullptr;
        m_machines.erase(oldest);
    }
    // Inserts a default machine, online and with an empty stream id, which takeNumber() reads as
    // "no stream yet".
    return &m_machines[id];
}

bool CFleetModel::takeNumber(CMachine& machine, const CMessage& message)
{
    const QString stream = message.payload.value(QStringLiteral("stream_id")).toString();
    if (machine.streamId.isEmpty()) {
        machine.streamId = stream;
    } else if (stream != machine.streamId) {
        // Stream ids have no order, so time decides: if the known stream reached 5000, another one
        // stamped 4000 is refused, and one stamped 5000 or later takes over.
        if (message.timeMs < machine.streamTimeMs)
            return reject(QStringLiteral("message of an older stream"));
        // The machine's server started again: numbers begin anew, old facts go.
        CMachine fresh;
        fresh.streamId = stream;
        // The state and its start are carried over, so a restart that leads to the same state does
        // not look like a change. The remaining facts fall back to their defaults, among them the
        // numbers per kind.
        fresh.state = machine.state;
        fresh.stateSinceMs = machine.stateSinceMs;
        fresh.lastMessageMs = machine.lastMessageMs;
        machine = fresh;
    }
    // Only moves forward, since messages of different kinds may arrive out of time order.
    machine.streamTimeMs = std::max(machine.streamTimeMs, message.timeMs);
    const double seq = message.payload.value(QStringLiteral("seq")).toDouble();
    // Number 0 is neither checked nor remembered, so it may come repeatedly. Others must grow
    // within their kind: after state 7, journal 5 is still taken, but a second journal 5 is not.
    if (seq > 0) {
        if (seq <= machine.lastSeq.value(message.kind, 0))
            return reject(QStringLiteral("repeated or older number"));
        machine.lastSeq.insert(message.kind, seq);
    }
    return true;
}

void CFleetModel::update(CMachine& machine, const CMessage& message)
{
    const QJsonObject& o = message.payload;
    qint64 timeMs = message.timeMs;
    if (message.kind == QLatin1String("state")) {
        // A missing or non-boolean value counts as offline.
        machine.online = o.value(QStringLiteral("online")).toBool(false);
        // An offline state is the last will, stamped when the connection was
        // made: the machine was there at least until its last message.
        if (!machine.online)
            timeMs = std::max(timeMs, machine.lastMessageMs);
        machine.onlineSinceMs = timeMs;
    } else if (message.kind == QLatin1String("machine_status")) {
        machine.machineStatus = o.value(QStringLiteral("status")).toInt();
        // Status 3 is the alarm. With another status, text and code are emptied, so an ended alarm
        // leaves nothing behind.
        const QString text = machine.machineStatus == 3 ? Text(o, "alarm_text") : QString();
        const double code = machine.machineStatus == 3 ? o.value(QStringLiteral("code")).toDouble() : 0;
        // The same alarm sent again keeps its start: code 12 at 1000 and again at 2000 still dates
        // from 1000.
        if (text != machine.alarmText || code != machine.alarmCode)
            machine.alarmSinceMs = timeMs;
        machine.alarmText = text;
        machine.alarmCode = code;
    } else if (message.kind == QLatin1String("program_status")) {
        // A missing state becomes -1, which machineJson() shows as "unknown".
        machine.programState = o.value(QStringLiteral("state")).toInt(-1);
        machine.programName = Text(o, "program_name");
        machine.programSinceMs = timeMs;
    } else if (message.kind == QLatin1String("journal")) {
        machine.journalName = Text(o, "name");
        machine.journalSize = o.value(QStringLiteral("size")).toDouble();
        machine.journalAtMs = timeMs;
    } else if (message.kind == QLatin1String("gap")) {
        // Adds up over the gaps of one stream; a new stream starts again from zero.
        machine.droppedEvents += o.value(QStringLiteral("dropped")).toDouble();
    }
    // Kinds without a branch above, such as axis_positions, still count as a sign of life here. A
    // late message does not move the time back.
    machine.lastMessageMs = std::max(machine.lastMessageMs, timeMs);
    updateState(machine, timeMs);
    // A view that comes late gets the will before the retained statuses: the
    // machine was there at least until the newest of them.
    if (!machine.online && message.kind != QLatin1String("state"))
        machine.stateSinceMs = std::max(machine.stateSinceMs, timeMs);
}

QString CFleetModel::derivedState(const CMachine& machine)
{
    // Being offline hides the statuses but does not erase them, so workState() can still tell what
    // the machine did last.
    return machine.online ? workState(machine) : QStringLiteral("offline");
}

// What the machine's last statuses say it is doing, online or not.
QString CFleetModel::workState(const CMachine& machine)
{
    // Alarm and interruption are asked before the program, so a machine in alarm with a started
    // program shows "alarm", not "running".
    if (machine.machineStatus == 3)
        return QStringLiteral("alarm");
    if (machine.machineStatus == 2)
        return QStringLiteral("interrupted");
    if (machine.programState == 1)
        return QStringLiteral("running");
    // Covers finished, cancelled and unknown programs too.
    return QStringLiteral("idle");
}

// Must follow a change to the facts it derives from. An unchanged state keeps its start, so
// "running" since 1000 stays so through later messages; a new machine's state is empty and
// therefore always set.
void CFleetModel::updateState(CMachine& machine, qint64 timeMs)
{
    const QString state = derivedState(machine);
    if (state == machine.state)
        return;
    machine.state = state;
    machine.stateSinceMs = timeMs;
}

void CFleetModel::brokerConnected(qint64 nowMs)
{
    m_brokerState = QStringLiteral("connected");
    m_brokerReason.clear();
    m_brokerSinceMs = nowMs;
}

void CFleetModel::brokerLost(const QString& reason, qint64 nowMs)
{
    // Repeated failures keep the time of the first: lost at 1000 and again at 4000 stays lost
    // since 1000, while the reason is the newest.
    if (m_brokerState != QLatin1String("lost"))
        m_brokerSinceMs = nowMs;
    m_brokerState = QStringLiteral("lost");
    m_brokerReason = reason;
}

QJsonObject CFleetModel::machineJson(const QString& id, const CMachine& m)
{
    const int programState = m.programState;
    // The number comes from the message unchecked, so it is held to the table's range before it is
    // used as an index.
    const QString programStateName = programState >= 0 && programState < 4 ? QString::fromLatin1(kProgramStates[programState])
                                                                            : QStringLiteral("unknown");
    const QJsonObject program {{QStringLiteral("name"), m.programName}, {QStringLiteral("state"), programStateName},
                               {QStringLiteral("since_ms"), m.programSinceMs}};
    const QJsonObject alarm {{QStringLiteral("code"), m.alarmCode}, {QStringLiteral("text"), m.alarmText},
                             {QStringLiteral("since_ms"), m.alarmSinceMs}};
    const QJsonObject journal {{QStringLiteral("name"), m.journalName}, {QStringLiteral("size"), m.journalSize},
                               {QStringLiteral("at_ms"), m.journalAtMs}};
    // The last_state field is null while the machine is online, because the state itself then says
    // it. The journal stays null until one has come, as its time starts at -1.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("display_id"), CFleetText::displayId(id)},
            {QStringLiteral("state"), m.state},
            {QStringLiteral("since_ms"), m.stateSinceMs},
            {QStringLiteral("last_state"), m.online ? QJsonValue(QJsonValue::Null) : QJsonValue(workState(m))},
            {QStringLiteral("stream_id"), m.streamId},
            {QStringLiteral("program"), OrNull(!m.programName.isEmpty(), program)},
            {QStringLiteral("alarm"), OrNull(m.machineStatus == 3, alarm)},
            {QStringLiteral("journal"), OrNull(m.journalAtMs >= 0, journal)},
            {QStringLiteral("dropped_events"), m.droppedEvents},
            {QStringLiteral("last_message_ms"), m.lastMessageMs}};
}

QJsonObject CFleetModel::toJson() const
{
    QJsonArray machines;
    // The map is walked in key order, so the machines come out sorted by id, whatever order their
    // messages arrived in.
    for (auto it = m_machines.constBegin(); it != m_machines.constEnd(); ++it)
        machines.append(machineJson(it.key(), it.value()));
    const QJsonObject broker {{QStringLiteral("state"), m_brokerState}, {QStringLiteral("since_ms"), m_brokerSinceMs},
                              {QStringLiteral("reason"), m_brokerReason}};
    return {{QStringLiteral("broker"), broker},
            {QStringLiteral("machines"), machines},
            {QStringLiteral("rejected"), m_rejected},
            {QStringLiteral("last_rejected"), m_lastRejected}};
}
