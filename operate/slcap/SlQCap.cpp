/*
 * Serves variable reads, writes and subscriptions from the virtual NC living in the same process.
 * Each operation first asks the fault registry, so a fault set there comes back before the NC is
 * touched. Reads and writes are then plain synchronous calls, while both kinds of advise end in
 * subscribe(), which keeps one CCapSubscription per handle in m_subscriptions, keyed by the
 * handle's trace value. Records travel back through the lambda built there, which turns them into
 * adviseData or multiAdviseData.
 */
#include "SlQCap.h"

#include "CapErrors.h"
#include "CapSubscription.h"

#include <VirtualNc.h>

#include <NcAccessMeter.h>
#include <NcAddress.h>
#include <NcFaultRegistry.h>

namespace {

void registerTypes()
{
    // The static's initialiser runs once per process, with the first client, however many clients
    // follow.
    static const bool registered = [] {
        qRegisterMetaType<SlCapErrorEnum>("SlCapErrorEnum");
        qRegisterMetaType<SlCapSupplementInfoType>("SlCapSupplementInfoType");
        qRegisterMetaType<SlCapAdviseResultType>("SlCapAdviseResultType");
        qRegisterMetaType<QVector<SlCapAdviseResultType>>("QVector<SlCapAdviseResultType>");
        return true;
    }();
    Q_UNUSED(registered)
}

// A fault set on the operation: its code, or SL_CAP_ERR_TIMEOUT for an answer later
// than the caller waits.
SlCapErrorEnum faultOf(const char* operation, const QString& address, unsigned int timeout)
{
    CNcFaultRegistry::SHit hit;
    if (!CNcFaultRegistry::take("data", operation, address, hit))
        return SL_CAP_OK;
    // Checked before the code is used: a fault that answers too late is a time-out whatever code
    // it carries.
    if (!CNcFaultRegistry::answersWithin(hit, timeout))
        return SL_CAP_ERR_TIMEOUT;
    return static_cast<SlCapErrorEnum>(hit.code);
}

// A value delivered with the code of a fault set on the deliveries of its variable.
void applyDeliveryFaults(const QVector<SlCapAdviseSpec>& specs, QVector<SlCapAdviseResultType>& results)
{
    // Spec and result belong together by index; the double bound keeps both lookups inside their
    // lists.
    for (int i = 0; i < results.size() && i < specs.size(); ++i) {
        CNcFaultRegistry::SHit hit;
        if (CNcFaultRegistry::take("data", "adviseData", specs.at(i).address(), hit))
            results[i].errorCode = static_cast<SlCapErrorEnum>(hit.code);
    }
}

} // namespace

SlQCap::SlQCap(const char* clientName, QObject* parent) : QObject(parent), m_clientName(QString::fromLatin1(clientName))
{
    registerTypes();
}

// The subscriptions are children of the client and end with it.
SlQCap::~SlQCap() = default;

SlCapErrorEnum SlQCap::read(const QString& address, QVariant& value, unsigned int timeout,
                            unsigned long long /*flags*/, SlCapSupplementInfoType* supplement)
{
    const CNcAccessMeter::CScope metered;
    const SlCapErrorEnum fault = faultOf("read", address, timeout);
    if (fault != SL_CAP_OK)
        return fault;
    const CVirtualNc* nc = CVirtualNc::instance();
    if (!nc)
        return SL_CAP_ERR_NO_NC;
    // From here on the supplement is filled even if the NC refuses the read. The returns above
    // leave it untouched.
    const SlCapErrorEnum result = CapErrorOf(nc->read(address, value));
    if (supplement)
        *supplement = SlCapSupplementInfoType{0, QDateTime::currentMSecsSinceEpoch()};
    return result;
}

SlCapErrorEnum SlQCap::write(const QString& address, const QVariant& value, unsigned int timeout,
                             unsigned long long /*flags*/, QDateTime* timeStamp)
{
    const CNcAccessMeter::CScope metered;
    const SlCapErrorEnum fault = faultOf("write", address, timeout);
    if (fault != SL_CAP_OK)
        return fault;
    CVirtualNc* nc = CVirtualNc::instance();
    if (!nc)
        return SL_CAP_ERR_NO_NC;
    const SlCapErrorEnum result = CapErrorOf(nc->write(address, value));
    if (timeStamp)
        *timeStamp = QDateTime::currentDateTimeUtc();
    return result;
}

SlCapErrorEnum SlQCap::advise(const QString& address, SlQCapHandle& handle, unsigned int updateRate,
                              double hysteresis, unsigned int timeout, unsigned long long flags)
{
    const SlCapErrorEnum fault = faultOf("advise", address, timeout);
    if (fault != SL_CAP_OK)
        return fault;
    return subscribe({SlCapAdviseSpec(address, updateRate, hysteresis, flags)}, handle, false);
}

SlCapErrorEnum SlQCap::multiAdvise(QVector<SlCapAdviseSpec>& specs, SlQCapHandle& handle, unsigned int timeout)
{
    // Joining the addresses is only worth it when a fault is set. The registry sees them as one
    // subject, for example "a;b" for two specs.
    if (CNcFaultRegistry::armed()) {
        QStringList addresses;
        for (const SlCapAdviseSpec& spec : qAsConst(specs))
            addresses.append(spec.address());
        const SlCapErrorEnum fault = faultOf("multiAdvise", addresses.join(QLatin1Char(';')), timeout);
        if (fault != SL_CAP_OK)
            return fault;
    }
    return subscribe(specs, handle, true);
}

SlCapErrorEnum SlQCap::unadvise(SlQCapHandle& handle)
{
    // unadvise has no time-out parameter, so the standard one decides whether a delayed fault
    // counts as a time-out.
    const SlCapErrorEnum fault = faultOf("unadvise", QString(), SlCapData::standardTimeout());
    if (fault != SL_CAP_OK)
        return fault;
    // take() yields a null pointer for an unknown trace value. Otherwise the entry is gone at once
    // and the handle can serve a new subscription.
    CCapSubscription* subscription = m_subscriptions.take(handle.traceValue());
    if (!subscription)
        return SL_CAP_ERR_INVALID_HANDLE;
    // unadvise may be called from a slot of this subscription's own delivery.
    subscription->cancel();
    subscription->deleteLater();
    return SL_CAP_OK;
}

SlCapErrorEnum SlQCap::subscribe(const QVector<SlCapAdviseSpec>& specs, SlQCapHandle& handle, bool isMulti)
{
    CVirtualNc* nc = CVirtualNc::instance();
    if (!nc)
        return SL_CAP_ERR_NO_NC;
    if (specs.isEmpty())
        return SL_CAP_ERR_INVALID_PARAMETER;
    // Inserting over an existing entry would leave the old subscription running with no handle to
    // end it.
    if (m_subscriptions.contains(handle.traceValue()))
        return SL_CAP_ERR_INVALID_HANDLE;
    // All addresses are parsed before anything is created, so one malformed address refuses the
    // whole list. Whether the variables exist is not checked here.
    for (const SlCapAdviseSpec& spec : specs) {
        CNcAddress address;
        if (CNcAddress::parse(spec.address(), address) != 0)
            return SL_CAP_ERR_ADDRESS_SYNTAX;
    }
    // Copied because the lambda outlives this call, and the caller may destroy the handle before
    // the subscription ends.
    const unsigned int traceValue = handle.traceValue();
    // The results are taken by value, so fault codes are written into a copy and not into the
    // subscription's own records.
    auto deliver = [this, traceValue, isMulti, specs](QVector<SlCapAdviseResultType> results, qint64 timeStamp) {
        applyDeliveryFaults(specs, results);
        if (!isMulti) {
            emit adviseData(results.first().errorCode, results.first().value,
                            SlCapSupplementInfoType{traceValue, timeStamp});
            return;
        }
        // The first failure in spec order wins: codes 0, 0x300002, 0x300001 give 0x300002 overall.
        SlCapErrorEnum overall = SL_CAP_OK;
        for (const SlCapAdviseResultType& result : results) {
            if (result.errorCode != SL_CAP_OK) {
                overall = result.errorCode;
                break;
            }
        }
        emit multiAdviseData(overall, results);
    };
    m_subscriptions.insert(traceValue, new CCapSubscription(nc, specs, deliver, this));
    return SL_CAP_OK;
}
