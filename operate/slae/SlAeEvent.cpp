/*
 * Stores one alarm change; an attribute left out reads as invalid later.
 */
#include "SlAeEvent.h"

SlAeEvent::SlAeEvent(long alarmState, unsigned int alarmId, unsigned int sourceId,
                     const QHash<long, QVariant>& attributes)
    : m_alarmState(alarmState), m_alarmId(alarmId), m_sourceId(sourceId), m_attributes(attributes)
{
}
