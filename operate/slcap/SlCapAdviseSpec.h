#pragma once

#include "SlCapExport.h"

#include <QString>

// One variable of a subscription.
class SLCAP_EXPORT SlCapAdviseSpec final {
public:
    SlCapAdviseSpec() = default;
    // updateRate: shortest interval between deliveries in ms (0 means
    // SlCapData::standardUpdateRate()); hysteresis: a numeric value counts as
    // changed only when it moves by more than this (0.0: any change);
    // flags: reserved, pass 0.
    SlCapAdviseSpec(const QString& address, unsigned int updateRate, double hysteresis, unsigned long long flags);
    SlCapAdviseSpec(const char* address, unsigned int updateRate, double hysteresis, unsigned long long flags);

    const QString& address() const { return m_address; }
    unsigned int updateRate() const { return m_updateRate; }
    double hysteresis() const { return m_hysteresis; }
    unsigned long long flags() const { return m_flags; }

private:
    QString m_address;
    unsigned int m_updateRate = 0;
    double m_hysteresis = 0.0;
    unsigned long long m_flags = 0;
};
