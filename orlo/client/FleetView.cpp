/*
 * Lays out the fleet's JSON state as a table of text, and a single broker message as a line of
 * JSON. render() derives column widths from the terminal, sorts the machines, builds the header
 * and rows from cells of limited width, then cuts and trims each finished line. The functions keep
 * no state between calls: the clock comes in as nowMs, and times in the data are milliseconds
 * since the epoch.
 */
#include "FleetView.h"

#include "FleetModel.h"
#include "FleetText.h"

#include <QDateTime>
#include <QJsonDocument>

#include <algorithm>

namespace {

constexpr qint64 kDayMs = 24 * 3600 * 1000;
constexpr int kMinColumns = 80;
constexpr int kFixedColumns = 12 + 8 + 5; // state, since, the blanks between cells

// The states a manager looks for first come first.
int Rank(const QString& state)
{
    static const QStringList order {QStringLiteral("alarm"), QStringLiteral("interrupted"), QStringLiteral("running"),
                                    QStringLiteral("idle"), QStringLiteral("offline")};
    const int rank = order.indexOf(state);
    // A state that is not in the list ranks 5, so it sorts after offline.
    return rank < 0 ? order.size() : rank;
}

} // namespace

QString CFleetView::redrawPrefix()
{
    return QStringLiteral("\x1b[0m\x1b[H\x1b[2J");
}

CFleetView::CWidths CFleetView::widthsFor(int columns)
{
    CWidths w;
    const int extra = std::max(0, columns - kMinColumns);
    w.machine += extra * 15 / 100;
    w.program += extra * 25 / 100;
    w.alarm += extra * 35 / 100;
    // The journal takes what is left, so the rounding in the divisions above loses no column. At
    // 120 columns the extra 40 give machine 20, program 24 and alarm 29, which leaves 120 - 25 -
    // 73 = 22.
    w.journal = std::max(kMinColumns, columns) - kFixedColumns - w.machine - w.program - w.alarm;
    return w;
}

QString CFleetView::cell(const QString& text, int width)
{
    // Escape first and measure after: a control character grows from one unit to four, and the
    // width has to hold for what is drawn.
    const QString shown = CFleetText::display(text);
    if (shown.size() <= width)
        return shown.leftJustified(width);
    return CFleetText::cut(shown, width - 1) + QChar(0x2026);
}

QString CFleetView::fitted(const QString& name, const QString& suffix, int width)
{
    // The suffix (a running time, an age) stays whole; the name gives way.
    const QString shownName = CFleetText::display(name);
    // The 1 is the blank before the suffix. With width 14 and suffix "1h05m" the name has 8 units;
    // a longer one shows 7 and an ellipsis.
    const int room = width - suffix.size() - 1;
    // With less than two units there is no place for a letter and an ellipsis, so the suffix is
    // dropped and the name takes the whole cell.
    if (room < 2)
        return cell(name, width);
    const QString cutName = shownName.size() <= room ? shownName : CFleetText::cut(shownName, room - 1) + QChar(0x2026);
    return (cutName + QLatin1Char(' ') + suffix).leftJustified(width);
}

QString CFleetView::duration(qint64 ms)
{
    // A machine's clock may run ahead of ours; the negative difference then shows as 0s.
    const qint64 s = std::max<qint64>(0, ms / 1000);
    if (s < 60)
        return QStringLiteral("%1s").arg(s);
    if (s < 3600)
        return QStringLiteral("%1m%2s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    if (s < 86400)
        return QStringLiteral("%1h%2m").arg(s / 3600).arg(s % 3600 / 60, 2, 10, QLatin1Char('0'));
    // The two largest units are enough: 3905 seconds gave 1h05m above, 93600 give 1d2h here.
    return QStringLiteral("%1d%2h").arg(s / 86400).arg(s % 86400 / 3600);
}

QString CFleetView::sinceText(qint64 sinceMs, qint64 nowMs)
{
    // A missing since_ms reads as 0 and ends up here too.
    if (sinceMs <= 0)
        return QStringLiteral("-");
    // After a full day a bare clock time would no longer tell which day is meant, so the age is
    // shown instead.
    if (nowMs - sinceMs >= kDayMs)
        return duration(nowMs - sinceMs) + QStringLiteral(" ago");
    return QDateTime::fromMSecsSinceEpoch(sinceMs).toString(QStringLiteral("HH:mm:ss"));
}

QString CFleetView::stateText(const QJsonObject& machine)
{
    const QString state = machine.value(QStringLiteral("state")).toString();
    const QString last = machine.value(QStringLiteral("last_state")).toString();
    // An offline machine keeps its last known state in view, as in "off/running". In the 12-column
    // cell the longer "off/interrupted" is cut to 11 units and an ellipsis.
    if (state == QLatin1String("offline"))
        return last.isEmpty() ? QStringLiteral("OFFLINE") : QStringLiteral("off/") + last;
    return state == QLatin1String("alarm") ? QStringLiteral("ALARM") : state;
}

QString CFleetView::programText(const QJsonObject& machine, int width, qint64 nowMs)
{
    const QJsonObject program = machine.value(QStringLiteral("program")).toObject();
    if (program.isEmpty())
        return cell(QString(), width);
    const QString state = program.value(QStringLiteral("state")).toString();
    const qint64 since = program.value(QStringLiteral("since_ms")).toVariant().toLongLong();
    // An offline machine's running time stops where we lost it.
    if (machine.value(QStringLiteral("state")).toString() == QLatin1String("offline"))
        nowMs = machine.value(QStringLiteral("since_ms")).toVariant().toLongLong();
    // Because nowMs was replaced above, a program started at 10:00 on a machine lost at 10:30
    // stays at 30m00s however late the table is drawn.
    const QString suffix = state == QLatin1String("started") ? duration(nowMs - since)
        : state == QLatin1String("finished")                 ? QStringLiteral("done")
                                                             : state;
    return fitted(program.value(QStringLiteral("name")).toString(), suffix, width);
}

QString CFleetView::alarmText(const QJsonObject& machine)
{
    const QJsonObject alarm = machine.value(QStringLiteral("alarm")).toObject();
    if (alarm.isEmpty())
        return QString();
    const qint64 code = alarm.value(QStringLiteral("code")).toVariant().toLongLong();
    const QString text = alarm.value(QStringLiteral("text")).toString();
    // Code 0, which is also what a missing code reads as, means there is no number to show.
    return code != 0 ? QString::number(code) + QLatin1Char(' ') + text : text;
}

QString CFleetView::journalText(const QJsonObject& machine, int width, qint64 nowMs)
{
    const QJsonObject journal = machine.value(QStringLiteral("journal")).toObject();
    if (journal.isEmpty())
        return cell(QString(), width);
    const qint64 at = journal.value(QStringLiteral("at_ms")).toVariant().toLongLong();
    return fitted(journal.value(QStringLiteral("name")).toString(), duration(nowMs - at), width);
}

QString CFleetView::row(const QJsonObject& machine, const CWidths& w, qint64 nowMs)
{
    // The id is shown escaped already (lookalikes differ), so only its width is applied here.
    const QString id = machine.value(QStringLiteral("display_id")).toString();
    const QString machineCell = id.size() <= w.machine ? id.leftJustified(w.machine)
                                                       : CFleetText::cut(id, w.machine - 1) + QChar(0x2026);
    return machineCell + QLatin1Char(' ') + cell(stateText(machine), w.state) + QLatin1Char(' ')
        + cell(sinceText(machine.value(QStringLiteral("since_ms")).toVariant().toLongLong(), nowMs), w.since)
        + QLatin1Char(' ') + programText(machine, w.program, nowMs) + QLatin1Char(' ')
        + cell(alarmText(machine), w.alarm) + QLatin1Char(' ') + journalText(machine, w.journal, nowMs);
}

QString CFleetView::header(const QJsonObject& broker, const QString& address, int machines, qint64 nowMs)
{
    const QString state = broker.value(QStringLiteral("state")).toString();
    const qint64 since = broker.value(QStringLiteral("since_ms")).toVariant().toLongLong();
    QString text = QStringLiteral("broker %1 ").arg(address);
    if (state == QLatin1String("connected"))
        text += QStringLiteral("connected since %1").arg(sinceText(since, nowMs));
    else if (state == QLatin1String("lost"))
        text += QStringLiteral("LOST since %1 (%2), reconnecting")
                    .arg(sinceText(since, nowMs), broker.value(QStringLiteral("reason")).toString());
    else
        text += QStringLiteral("connecting");
    // Each piece has its placeholders filled before it is appended, so a percent sign in the
    // address or the reason is not taken for one.
    return text + QStringLiteral(" | %1 machine%2").arg(machines).arg(machines == 1 ? "" : "s");
}

QList<QJsonObject> CFleetView::ordered(const QJsonArray& machines)
{
    QList<QJsonObject> rows;
    for (const QJsonValue& machine : machines)
        rows.append(machine.toObject());
    // The sort must be stable: machines in the same state keep the order of the array, and rows do
    // not swap places between redraws for no reason.
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return Rank(a.value(QStringLiteral("state")).toString()) < Rank(b.value(QStringLiteral("state")).toString());
    });
    return rows;
}

QString CFleetView::render(const QJsonObject& state, const QString& broker, qint64 nowMs, CSize size)
{
    const int columns = std::max(kMinColumns, size.columns);
    const CWidths w = widthsFor(columns);
    const QList<QJsonObject> machines = ordered(state.value(QStringLiteral("machines")).toArray());
    // The fixed text between MACHINE and PROGRAM spans the 12 columns of state, the 8 of since and
    // the three blanks around them. It has to change together with CWidths.
    QStringList lines {cell(header(state.value(QStringLiteral("broker")).toObject(), broker, machines.size(), nowMs), columns),
                       QStringLiteral("MACHINE").leftJustified(w.machine) + QStringLiteral(" STATE        SINCE    ")
                           + QStringLiteral("PROGRAM").leftJustified(w.program + 1) + QStringLiteral("ALARM").leftJustified(w.alarm + 1)
                           + QStringLiteral("JOURNAL")};
    // Two lines of headers, one for the count of what did not fit.
    const int room = size.rows > 0 ? std::max(1, size.rows - 3) : machines.size();
    // If just one machine is left over, it takes the line its count would have used. With 24 rows
    // room is 21: 22 machines are all shown, while 23 give 21 rows and "... 2 more machines".
    const int shown = machines.size() <= room + 1 ? machines.size() : room;
    for (int i = 0; i < shown; ++i)
        lines << row(machines.at(i), w, nowMs);
    if (shown < machines.size())
        lines << QStringLiteral("... %1 more machines: a taller terminal shows more, --json-state lists all").arg(machines.size() - shown);
    for (QString& line : lines) {
        // Trim after the cut, since cutting can leave new blanks at the end.
        line = CFleetText::cut(line, columns);
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray CFleetView::messageLine(const QByteArray& topic, const QByteArray& payload)
{
    QJsonObject line;
    // An oversized payload is not even parsed; the null document leads it to the last branch,
    // where its size stands in for its content.
    const QJsonDocument document = payload.size() <= CFleetModel::kMaxPayloadBytes ? QJsonDocument::fromJson(payload) : QJsonDocument();
    if (document.isObject())
        line = document.object();
    else if (payload.size() <= CFleetModel::kMaxPayloadBytes)
        line.insert(QStringLiteral("payload"), QString::fromUtf8(payload));
    else
        line.insert(QStringLiteral("payload_bytes"), payload.size());
    // Inserted last because insert() replaces a key that is already there.
    line.insert(QStringLiteral("topic"), QString::fromUtf8(topic));
    return QJsonDocument(line).toJson(QJsonDocument::Compact);
}
