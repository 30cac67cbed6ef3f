#pragma once

#include "SlCapExport.h"

#include <QString>
#include <QVariant>

// Constants of the data service. Time-outs and update rates are passed
// through to it unchanged.
class SLCAP_EXPORT SlCapData final {
public:
    // Time-out of one operation in milliseconds (5000). The virtual NC answers
    // at once, so time-outs never expire here.
    static unsigned int standardTimeout();
    // Time-out of long operations such as namespace mapping, in ms (30000).
    static unsigned int extendedTimeout();
    // Shortest interval between two deliveries of one subscription, in ms (100).
    static unsigned int standardUpdateRate();
    // Empty name and value for initialising result records.
    static const QString& nullString();
    static const QVariant& nullVariant();
};
