#pragma once

#include "SlAeExport.h"

#include <QHash>
#include <QVariant>

// One alarm event: an alarm that came or went.
//
// Attributes are delivered only when the sink asked for them for the alarm's
// category (SlAeQEventSink::setReturnAttributes); any other attribute reads
// as an invalid QVariant.
//   -1  the alarm text in the sink's language (QString)
//   -9  how the alarm is cleared (unsigned 16-bit number, QVariant of ushort;
//       toUInt() reads it)
class SLAE_EXPORT SlAeEvent final {
public:
    // Alarm states.
    static constexpr long AlarmCame = 21;
    static constexpr long AlarmWent = 22;

    static constexpr long AttributeText = -1;
    static constexpr long AttributeClearInfo = -9;

    // Public so that a client's tests can build events of their own.
    SlAeEvent(long alarmState, unsigned int alarmId, unsigned int sourceId,
              const QHash<long, QVariant>& attributes = QHash<long, QVariant>());

    long getAlarmState() const { return m_alarmState; }
    unsigned int getAlarmId() const { return m_alarmId; }
    // 1 for an alarm of channel 1, 0 for an alarm of the NC as a whole.
    unsigned int getSourceId() const { return m_sourceId; }
    QVariant getAttribute(long attributeId) const { return m_attributes.value(attributeId); }

private:
    long m_alarmState = 0;
    unsigned int m_alarmId = 0;
    unsigned int m_sourceId = 0;
    QHash<long, QVariant> m_attributes;
};
