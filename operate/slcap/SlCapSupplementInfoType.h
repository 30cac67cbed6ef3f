#pragma once

#include <QMetaType>

// Extra information of a read or a single-variable delivery.
struct SlCapSupplementInfoType {
    unsigned int traceValue = 0; // the subscription's handle (0 for reads)
    qint64 timeStamp = 0;        // when the value was taken, ms since 1970-01-01 UTC
};

Q_DECLARE_METATYPE(SlCapSupplementInfoType)
