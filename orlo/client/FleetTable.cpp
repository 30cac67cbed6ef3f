/*
 * Turns JSON messages into a table with one row per machine. apply() merges each message into the
 * row of its machine_id and changes just the columns its kind carries, so a row fills up over
 * several messages. render() prints the rows sorted by machine_id, the key order of the QMap.
 * jsonLine() doesn't touch this state and converts a single message.
 */
#include "FleetTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>

namespace {

const char* const kProgramStates[] = {"idle", "started", "finished", "cancelled"};

// Cuts the text to width and pads it to width + 1, so the columns line up with a space between
// them: width 7 gives 8 characters.
QString Cell(const QString& text, int width)
{
    return text.left(width).leftJustified(width + 1);
}

} // namespace

bool CFleetTable::apply(const QByteArray& payload)
{
    // Input that isn't a JSON object becomes an empty object, so its machine_id is empty too and
    // it is rejected before a row is made.
    const QJsonObject o = QJsonDocument::fromJson(payload).object();
    const QString machine = o.value(QStringLiteral("machine_id")).toString();
    if (machine.isEmpty())
        return false;
    // Creates the row when a machine is first seen; its online column shows "?" until a state
    // message comes.
    CRow& row = m_rows[machine];
    const QString kind = o.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("state")) {
        row.online = o.value(QStringLiteral("online")).toBool() ? QStringLiteral("online") : QStringLiteral("OFFLINE");
    } else if (kind == QLatin1String("machine_status")) {
        row.status = o.value(QStringLiteral("status_text")).toString();
        const QString alarm = o.value(QStringLiteral("alarm_text")).toString();
        // A status without alarm text leaves the column alone, so the last alarm stays visible.
        if (!alarm.isEmpty())
            row.lastAlarm = alarm;
    } else if (kind == QLatin1String("program_status")) {
        row.program = programText(o);
    } else if (kind == QLatin1String("axis_positions")) {
        row.axes = axesText(o);
    } else if (kind == QLatin1String("journal")) {
        row.lastJournal = o.value(QStringLiteral("name")).toString();
    }
    // Keeps the highest seq seen, whatever the kind; a missing seq reads as 0 and changes nothing.
    row.lastSeq = std::max<qint64>(row.lastSeq, o.value(QStringLiteral("seq")).toVariant().toLongLong());
    return true;
}

QString CFleetTable::programText(const QJsonObject& payload)
{
    const int state = payload.value(QStringLiteral("state")).toInt();
    // 1 gives "started", while a state outside the table, such as 7, is printed as its number.
    QString text = state >= 0 && state < 4 ? QString::fromLatin1(kProgramStates[state]) : QString::number(state);
    const QString name = payload.value(QStringLiteral("program_name")).toString();
    return name.isEmpty() ? text : text + QLatin1Char(' ') + name;
}

QString CFleetTable::axesText(const QJsonObject& payload)
{
    QStringList axes;
    for (const QJsonValue& axis : payload.value(QStringLiteral("axes")).toArray())
        axes << QStringLiteral("%1=%2").arg(axis.toObject().value(QStringLiteral("name")).toString())
                    .arg(axis.toObject().value(QStringLiteral("position")).toDouble(), 0, 'f', 3);
    return axes.join(QLatin1Char(' '));
}

QString CFleetTable::render() const
{
    QString text = Cell(QStringLiteral("MACHINE"), 16) + Cell(QStringLiteral("ONLINE"), 7) + Cell(QStringLiteral("STATUS"), 8)
        + Cell(QStringLiteral("PROGRAM"), 22) + Cell(QStringLiteral("LAST ALARM"), 20) + Cell(QStringLiteral("LAST JOURNAL"), 26)
        + QStringLiteral("SEQ    AXES\n");
    for (auto it = m_rows.constBegin(); it != m_rows.constEnd(); ++it) {
        const CRow& r = it.value();
        text += Cell(it.key(), 16) + Cell(r.online, 7) + Cell(r.status, 8) + Cell(r.program, 22) + Cell(r.lastAlarm, 20)
            + Cell(r.lastJournal, 26) + Cell(QString::number(r.lastSeq), 6) + r.axes + QLatin1Char('\n');
    }
    return text;
}

QByteArray CFleetTable::jsonLine(const QByteArray& topic, const QByteArray& payload)
{
    QJsonObject line {{QStringLiteral("topic"), QString::fromUtf8(topic)}};
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    if (document.isObject()) {
        const QJsonObject fields = document.object();
        // A payload field called topic replaces the one set above.
        for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
            line.insert(it.key(), it.value());
    } else {
        line.insert(QStringLiteral("payload"), QString::fromUtf8(payload));
    }
    return QJsonDocument(line).toJson(QJsonDocument::Compact);
}
