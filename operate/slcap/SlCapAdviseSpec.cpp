/*
 * Holds the settings of one subscribed variable unchanged; an update rate of 0 is replaced only
 * when the subscription starts.
 */
#include "SlCapAdviseSpec.h"

SlCapAdviseSpec::SlCapAdviseSpec(const QString& address, unsigned int updateRate, double hysteresis,
                                 unsigned long long flags)
    : m_address(address), m_updateRate(updateRate), m_hysteresis(hysteresis), m_flags(flags)
{
}

// Reads the bytes as Latin-1, one character per byte.
SlCapAdviseSpec::SlCapAdviseSpec(const char* address, unsigned int updateRate, double hysteresis,
                                 unsigned long long flags)
    : SlCapAdviseSpec(QString::fromLatin1(address), updateRate, hysteresis, flags)
{
}
