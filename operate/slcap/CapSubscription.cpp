/*
 * Watches a set of NC variables and delivers their values together, no faster than the update
 * rate. A change signal for a watched key does not carry the value on; it starts a single-shot
 * timer, and when that fires all specs are read afresh and compared with the last delivery.
 * Results keep the order of the specs, and one differing entry sends the whole set. The first
 * sample is delivered without comparison.
 */
#include "CapSubscription.h"

#include "CapErrors.h"
#include "SlCapData.h"

#include <VirtualNc.h>

#include <QDateTime>

#include <algorithm>
#include <cmath>

CCapSubscription::CCapSubscription(CVirtualNc* nc, const QVector<SlCapAdviseSpec>& specs, Deliver deliver,
                                   QObject* parent)
    : QObject(parent), m_nc(nc), m_specs(specs), m_deliver(std::move(deliver))
{
    unsigned int rate = 0;
    // The fastest spec sets the pace for all: rates of 500 and 200 give 200. A spec with rate 0
    // counts with the standard rate.
    for (const SlCapAdviseSpec& spec : specs) {
        const unsigned int specRate = spec.updateRate() ? spec.updateRate() : SlCapData::standardUpdateRate();
        rate = rate ? std::min(rate, specRate) : specRate;
    }
    m_updateRate = static_cast<int>(rate);
    m_timer.setSingleShot(true);
    // A coarse timer may fire early, and deliveries must not come faster than the rate.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CCapSubscription::slotSample);
    connect(nc, &CVirtualNc::signalValueChanged, this, &CCapSubscription::slotValueChanged);
    connect(nc, &CVirtualNc::signalDefinitionsChanged, this, &CCapSubscription::slotDefinitionsChanged);
    resolveKeys();
    schedule();
}

void CCapSubscription::cancel()
{
    m_timer.stop();
    if (m_nc)
        m_nc->disconnect(this);
    m_nc.clear();
    m_keys.clear();
}

void CCapSubscription::resolveKeys()
{
    m_keys.clear();
    if (!m_nc)
        return;
    for (const SlCapAdviseSpec& spec : qAsConst(m_specs)) {
        QString key;
        // An address that does not resolve is left out here and tried again when the definitions
        // change; its error code is still part of each sample.
        if (m_nc->variableKey(spec.address(), key) == 0)
            m_keys.insert(key);
    }
}

void CCapSubscription::slotValueChanged(const QString& key)
{
    if (m_keys.contains(key))
        schedule();
}

void CCapSubscription::slotDefinitionsChanged()
{
    resolveKeys();
    schedule();
}

void CCapSubscription::schedule()
{
    // Changes that arrive while a sample is pending need no timer of their own, because the sample
    // reads the values current when it fires.
    if (m_timer.isActive())
        return;
    // With a rate of 200, a change 50 ms after a delivery waits 150 ms; one after 250 ms gives
    // -50, raised to 0. Even then the sample runs from the event loop, not inside the signal or
    // the constructor.
    const qint64 wait = m_delivered ? m_updateRate - m_sinceDelivery.elapsed() : 0;
    m_timer.start(static_cast<int>(std::max<qint64>({0, wait, holdLeft()})));
}

qint64 CCapSubscription::holdLeft() const
{
    return m_nc ? m_nc->sampleHoldLeft() : 0;
}

void CCapSubscription::slotSample()
{
    // A hold set after this sample was scheduled still holds it.
    if (holdLeft() > 0) {
        m_timer.start(static_cast<int>(holdLeft()));
        return;
    }
    const QVector<SlCapAdviseResultType> now = sample();
    // m_last stays at the last delivered values, so slow drift adds up: with hysteresis 0.5 after
    // 10.0, a 10.3 is held back but a later 10.6 goes out.
    if (m_delivered && !differs(now))
        return;
    m_last = now;
    m_delivered = true;
    m_sinceDelivery.restart();
    // Called last, so a change signalled during the callback is already timed and compared against
    // this delivery.
    m_deliver(now, QDateTime::currentMSecsSinceEpoch());
}

QVector<SlCapAdviseResultType> CCapSubscription::sample() const
{
    QVector<SlCapAdviseResultType> results(m_specs.size());
    for (int i = 0; i < m_specs.size(); ++i) {
        SlCapAdviseResultType& result = results[i];
        QVariant value;
        result.errorCode = m_nc ? CapErrorOf(m_nc->read(m_specs.at(i).address(), value)) : SL_CAP_ERR_NO_NC;
        if (result.errorCode == SL_CAP_OK) {
            result.flags = SlCapAdviseResultType::HasValue;
            result.value = value;
        }
    }
    return results;
}

bool CCapSubscription::differs(const QVector<SlCapAdviseResultType>& now) const
{
    for (int i = 0; i < now.size(); ++i) {
        const SlCapAdviseResultType& before = m_last.at(i);
        if (before.errorCode != now.at(i).errorCode || before.flags != now.at(i).flags
            || valueDiffers(before.value, now.at(i).value, m_specs.at(i).hysteresis()))
            return true;
    }
    return false;
}

bool CCapSubscription::valueDiffers(const QVariant& before, const QVariant& now, double hysteresis) const
{
    if (before.userType() == QMetaType::QVariantList && now.userType() == QMetaType::QVariantList) {
        const QVariantList a = before.toList();
        const QVariantList b = now.toList();
        if (a.size() != b.size())
            return true;
        for (int i = 0; i < a.size(); ++i) {
            if (valueDiffers(a.at(i), b.at(i), hysteresis))
                return true;
        }
        return false;
    }
    if (hysteresis > 0 && before.userType() == QMetaType::Double && now.userType() == QMetaType::Double)
        return std::fabs(before.toDouble() - now.toDouble()) > hysteresis;
    // The type is compared too, since QVariant can treat an int 1 and a double 1.0 as equal.
    return before.userType() != now.userType() || before != now;
}
