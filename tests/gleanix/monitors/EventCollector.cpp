/*
 * Reads a server subscription on a background thread and keeps a copy of each event until the
 * object goes. The accessors run on the caller's thread and turn the stored events of one kind
 * into texts, in arrival order. Both sides meet only in the event list, under one mutex.
 */
#include "EventCollector.h"

#include <QMutexLocker>

CEventCollector::CEventCollector(COrloClient& client)
    : m_subscription(client.subscribe(orlo::v1::SubscribeRequest()))
{
    // Started in the body, when the members that run() uses are already constructed.
    m_reader = std::thread([this] { run(); });
}

CEventCollector::~CEventCollector()
{
    // The reader leaves its loop only when read() returns false, so the cancel must precede the
    // join.
    if (m_subscription)
        m_subscription->cancel();
    // Needed without a subscription too: run() has then returned early, but destroying a joinable
    // std::thread terminates the process.
    m_reader.join();
}

void CEventCollector::run()
{
    if (!m_subscription)
        return;
    orlo::v1::Event event;
    // Reads outside the lock, so waiting for an event does not block the accessors.
    while (m_subscription->read(event)) {
        const QMutexLocker locker(&m_mutex);
        m_events.push_back(event);
    }
}

bool CEventCollector::isSubscribed() const
{
    const QMutexLocker locker(&m_mutex);
    return !m_events.empty();
}

// A null QString from toText means "not this kind" and is skipped; an empty but non-null text is
// kept.
template <class Fn>
QStringList CEventCollector::texts(Fn toText) const
{
    const QMutexLocker locker(&m_mutex);
    QStringList result;
    for (const orlo::v1::Event& event : m_events) {
        const QString text = toText(event);
        if (!text.isNull())
            result.append(text);
    }
    return result;
}

namespace {

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

QStringList CEventCollector::machineStatuses() const
{
    return texts([](const orlo::v1::Event& event) {
        if (!event.has_machine_status())
            return QString();
        const orlo::v1::MachineStatus& s = event.machine_status();
        // One arg() call with all texts fills the markers in a single pass, so a "%1" inside an
        // alarm text stays as it is.
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(QString::number(s.status()), fromStd(s.alarm_text()), fromStd(s.text2()),
                 fromStd(s.text3()), QString::number(s.code()));
    });
}

QStringList CEventCollector::programStatuses() const
{
    return texts([](const orlo::v1::Event& event) {
        if (!event.has_program_status())
            return QString();
        const orlo::v1::ProgramStatus& s = event.program_status();
        return QStringLiteral("%1|%2|%3|%4")
            .arg(QString::number(s.state()), QString::number(s.is_auto_mode()),
                 fromStd(s.program_name()), fromStd(s.message()));
    });
}

QStringList CEventCollector::axisPositions() const
{
    return texts([](const orlo::v1::Event& event) {
        if (!event.has_axis_positions())
            return QString();
        QStringList axes;
        for (const orlo::v1::AxisPosition& axis : event.axis_positions().axes())
            axes.append(QStringLiteral("%1=%2").arg(fromStd(axis.name())).arg(axis.position()));
        return axes.join(QLatin1Char(' '));
    });
}

QStringList CEventCollector::journals() const
{
    return texts([](const orlo::v1::Event& event) {
        if (!event.has_journal())
            return QString();
        return QStringLiteral("%1|%2").arg(fromStd(event.journal().name()),
                                           QString::fromUtf8(QByteArray::fromStdString(
                                               event.journal().content())));
    });
}
