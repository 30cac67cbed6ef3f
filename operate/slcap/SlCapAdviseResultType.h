#pragma once

#include "SlCapErrorEnum.h"

#include <QMetaType>
#include <QVariant>
#include <QVector>

// One variable's part of a multiAdviseData delivery.
struct SlCapAdviseResultType {
    // Flag bit: the record carries a value (clear when errorCode is not SL_CAP_OK).
    static constexpr unsigned char HasValue = 0x01;

    SlCapErrorEnum errorCode = SL_CAP_OK; // this variable's own result
    unsigned char flags = 0;              // HasValue or 0
    QVariant value;                       // the value, typed as the NC delivers it
};

using SlCapAdviseResult = SlCapAdviseResultType;

Q_DECLARE_METATYPE(SlCapAdviseResultType)
Q_DECLARE_METATYPE(QVector<SlCapAdviseResultType>)
