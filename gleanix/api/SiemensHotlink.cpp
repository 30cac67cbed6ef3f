/*
 * Wraps one subscription of the data service and gives single and grouped variables the same
 * result form. The constructor picks the signal to listen to by the number of specs, and advise
 * picks the matching call by the same number. Deliveries then pass through one of the two slots,
 * which build the records and emit them with the current handle id. The destructor ends the
 * subscription.
 */
#include "SiemensHotlink.h"

#include "Log.h"
#include "api/FormatErrorCode.h"

#include <QStringList>

CSiemensHotlink::CSiemensHotlink(const QVector<SlCapAdviseSpec>& specs)
{
    // Qt needs these registrations to carry the types through queued connections; without them
    // such a delivery would be dropped.
    qRegisterMetaType<HotlinkResultType>("HotlinkResultType");
    qRegisterMetaType<QVector<HotlinkResultType>>("QVector<HotlinkResultType>");

    QStringList names;
    for (const SlCapAdviseSpec& spec : specs) {
        m_specs.append(spec);
        names.append(spec.address());
    }
    m_varNames = names.join(QLatin1Char(';'));

    // This split must agree with the one in advise: a single variable is delivered through
    // adviseData, a group through multiAdviseData.
    if (m_specs.size() == 1) {
        if (!connect(&m_client, &SlQCap::adviseData, this, &CSiemensHotlink::slotAdviseData))
            LogError(QStringLiteral("Cannot connect signal slot for adviseData"));
    } else if (m_specs.size() > 1) {
        if (!connect(&m_client, &SlQCap::multiAdviseData, this,
                     &CSiemensHotlink::slotMultiAdviseData))
            LogError(QStringLiteral("Cannot connect signal slot for multiAdviseData"));
    }
}

CSiemensHotlink::~CSiemensHotlink()
{
    // Runs in the destructor body, while m_client and m_handle still exist; members are destroyed
    // after it.
    const SlCapErrorEnum rc = m_client.unadvise(m_handle);
    if (rc != 0)
        LogError(QStringLiteral("Unadvise hotlink failed. VarNames=%1, HandleID=%2, ErrCode=0x%3")
                     .arg(m_varNames)
                     .arg(handleID())
                     .arg(formatErrorCode(rc, QString())));
}

SlCapAdviseSpec CSiemensHotlink::standardSpec(const QString& address)
{
    return SlCapAdviseSpec(address, SlCapData::standardUpdateRate(), 0.0, 0);
}

int CSiemensHotlink::failSetUp(const QString& text)
{
    LogError(text);
    return NcStatus::NoNcAccess;
}

// Fills m_handle, from which handleID takes its value, so receivers have to ask for the id anew at
// each delivery instead of keeping one from before the call. The timeout argument applies to a
// single variable.
bool CSiemensHotlink::advise(unsigned int timeout)
{
    if (m_specs.isEmpty()) {
        LogError(QStringLiteral("Advise hotlink failed. ErrInfo=No variables"));
        return false;
    }
    SlCapErrorEnum rc;
    if (m_specs.size() == 1) {
        const SlCapAdviseSpec& spec = m_specs.first();
        rc = m_client.advise(spec.address(), m_handle, spec.updateRate(), spec.hysteresis(),
                             timeout, spec.flags());
    } else {
        // One time-out for the whole group: the data service's own.
        rc = m_client.multiAdvise(m_specs, m_handle, SlCapData::standardTimeout());
    }
    if (rc != 0) {
        LogError(QStringLiteral("Advise hotlink failed. VarNames=%1, ErrCode=0x%2")
                     .arg(m_varNames, formatErrorCode(rc, QString())));
        return false;
    }
    return true;
}

QString CSiemensHotlink::varName(int i) const
{
    return i >= 0 && i < m_specs.size() ? m_specs.at(i).address() : QString();
}

unsigned int CSiemensHotlink::handleID() const
{
    return m_handle.traceValue();
}

void CSiemensHotlink::slotAdviseData(SlCapErrorEnum error, const QVariant& value,
                                     const SlCapSupplementInfoType& /*suppl*/)
{
    HotlinkResultType result;
    result.name = varName(0);
    result.errorCode = error;
    // This delivery carries no flag for a value, so the field is true even together with an error.
    // Receivers therefore have to test errorCode first.
    result.hasValue = true;
    result.value = value;
    emit signalHotlinkResult(handleID(), QVector<HotlinkResultType>{result});
}

void CSiemensHotlink::slotMultiAdviseData(SlCapErrorEnum /*error*/,
                                          const QVector<SlCapAdviseResultType>& results)
{
    QVector<HotlinkResultType> records;
    records.reserve(results.size());
    for (int i = 0; i < results.size(); ++i) {
        HotlinkResultType record;
        // Result i belongs to spec i; the name is looked up by position because the service's
        // record is not asked for one.
        record.name = varName(i);
        const SlCapAdviseResultType& result = results.at(i);
        record.errorCode = result.errorCode;
        record.hasValue = (result.flags & SlCapAdviseResultType::HasValue) != 0;
        record.value = result.value;
        records.append(record);
    }
    emit signalHotlinkResult(handleID(), records);
}
