/*
 * Turns the alarm signals of the running NC into batches of events for one client. init and
 * activate are the two gates: the first enables the settings, the second connects to the NC and
 * queues the alarms already present. Each alarm passes through enqueue, which builds the event
 * with the attributes chosen for its category, and a zero timer then lets deliver emit the whole
 * queue at once. Where an operation can be given a fault, that is checked before its own state
 * checks.
 */
#include "SlAeQEventSink.h"

#include "NcAlarm.h"
#include "NcFaultRegistry.h"
#include "VirtualNc.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

constexpr long NckCategory = 1;
constexpr long ChannelCategory = 2;

// Source 0 gives category 1; every other source id counts as a channel and gives category 2.
long categoryOf(const SNcAlarm& alarm)
{
    return alarm.sourceId == 0 ? NckCategory : ChannelCategory;
}

bool isKnownCategory(long categoryId)
{
    return categoryId == NckCategory || categoryId == ChannelCategory;
}

bool isKnownAttribute(long attributeId)
{
    return attributeId == SlAeEvent::AttributeText || attributeId == SlAeEvent::AttributeClearInfo;
}

// Null both when there is no NC and when it exists but is not running, so callers need one test
// only.
CVirtualNc* runningNc()
{
    CVirtualNc* nc = CVirtualNc::instance();
    return nc && nc->isRunning() ? nc : nullptr;
}

} // namespace

SlAeQEventSink::SlAeQEventSink(QObject* parent, const char* name) : QObject(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

SlAeQEventSink::~SlAeQEventSink()
{
    if (m_initialised)
        fini();
}

long SlAeQEventSink::init(const QString& language)
{
    long fault = Ok;
    if (CNcFaultRegistry::failed("alarm", "init", fault, language))
        return fault;
    if (m_initialised)
        return ErrAlreadyInitialised;
    // The comparison is exact: "ENG" is refused as well.
    if (language != QLatin1String("eng"))
        return ErrUnknownLanguage;
    if (!runningNc())
        return ErrNoAlarmSource;
    m_initialised = true;
    return Ok;
}

long SlAeQEventSink::queryCategories(QVector<SlAeCategoryInfo>& categories) const
{
    long fault = Ok;
    if (CNcFaultRegistry::failed("alarm", "queryCategories", fault))
        return fault;
    if (!m_initialised)
        return ErrNotInitialised;
    categories = {SlAeCategoryInfo(NckCategory, QStringLiteral("NCK alarms")),
                  SlAeCategoryInfo(ChannelCategory, QStringLiteral("Channel alarms"))};
    return Ok;
}

long SlAeQEventSink::setReturnAttributes(long categoryId, const QList<long>& attributes)
{
    long fault = Ok;
    if (CNcFaultRegistry::failed("alarm", "setReturnAttributes", fault, QString::number(categoryId)))
        return fault;
    if (!m_initialised)
        return ErrNotInitialised;
    if (!isKnownCategory(categoryId))
        return ErrUnknownCategory;
    // Checked before anything is stored, so a list with one unknown id leaves the earlier choice
    // in place.
    if (!std::all_of(attributes.begin(), attributes.end(), isKnownAttribute))
        return ErrUnknownAttribute;
    // Duplicates collapse in the set, and an empty list means events without attributes. Events
    // already queued keep what they were built with.
    m_returnAttributes.insert(categoryId, QSet<long>(attributes.begin(), attributes.end()));
    return Ok;
}

long SlAeQEventSink::activate()
{
    long fault = Ok;
    if (CNcFaultRegistry::failed("alarm", "activate", fault))
        return fault;
    if (!m_initialised)
        return ErrNotInitialised;
    if (m_active)
        return ErrWrongActivation;
    CVirtualNc* nc = runningNc();
    if (!nc)
        return ErrNoAlarmSource;
    // The connection handles are kept so that deactivate can undo exactly these two.
    m_raisedConnection = connect(nc, &CVirtualNc::signalAlarmRaised, this,
                                 [this](const SNcAlarm& alarm) { enqueue(SlAeEvent::AlarmCame, alarm); });
    m_clearedConnection = connect(nc, &CVirtualNc::signalAlarmCleared, this,
                                  [this](const SNcAlarm& alarm) { enqueue(SlAeEvent::AlarmWent, alarm); });
    m_active = true;
    // A client that starts late still learns of the alarms already present.
    for (const SNcAlarm& alarm : nc->alarms())
        enqueue(SlAeEvent::AlarmCame, alarm);
    return Ok;
}

long SlAeQEventSink::deactivate()
{
    if (!m_initialised)
        return ErrNotInitialised;
    if (!m_active)
        return ErrWrongActivation;
    disconnect(m_raisedConnection);
    disconnect(m_clearedConnection);
    m_active = false;
    // Nothing reaches a client after it has deactivated.
    qDeleteAll(m_pending);
    m_pending.clear();
    return Ok;
}

long SlAeQEventSink::fini()
{
    if (!m_initialised)
        return ErrNotInitialised;
    // Must come before m_initialised is cleared, because deactivate refuses to work on a sink that
    // is not initialised.
    if (m_active)
        deactivate();
    m_returnAttributes.clear();
    m_initialised = false;
    return Ok;
}

void SlAeQEventSink::enqueue(long state, const SNcAlarm& alarm)
{
    // A category without a setting yields an empty set, so its events carry no attributes.
    const QSet<long> wanted = m_returnAttributes.value(categoryOf(alarm));
    QHash<long, QVariant> attributes;
    if (wanted.contains(SlAeEvent::AttributeText))
        attributes.insert(SlAeEvent::AttributeText, alarm.text);
    if (wanted.contains(SlAeEvent::AttributeClearInfo))
        attributes.insert(SlAeEvent::AttributeClearInfo, QVariant::fromValue<ushort>(alarm.clearInfo));
    m_pending.append(new SlAeEvent(state, alarm.id, alarm.sourceId, attributes));
    // One timer serves the whole batch: three alarms before it fires give one newEvent with three
    // events.
    if (m_deliveryScheduled)
        return;
    m_deliveryScheduled = true;
    QTimer::singleShot(0, this, [this] { deliver(); });
}

void SlAeQEventSink::deliver()
{
    // Reset before emitting, so that an alarm raised by a receiver schedules a delivery of its
    // own.
    m_deliveryScheduled = false;
    // deactivate empties the queue but leaves the timer running, so it can fire with nothing to
    // deliver.
    if (m_pending.isEmpty())
        return;
    // Taken first: a receiver may raise or clear alarms, which start the next batch.
    const QList<SlAeEvent*> batch = std::exchange(m_pending, {});
    emit newEvent(batch);
    qDeleteAll(batch);
}
