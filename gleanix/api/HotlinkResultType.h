// One value of a watched NC variable as a hotlink delivers it.
#pragma once

#include <SlCapData.h>

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

struct HotlinkResultType {
    QString name = SlCapData::nullString();  // address of the variable
    int errorCode = 0x3000FF;                // the data service's code for this value, 0 = good
    bool hasValue = false;                   // the record carries a value
    QVariant value = SlCapData::nullVariant();
};

Q_DECLARE_METATYPE(HotlinkResultType)
Q_DECLARE_METATYPE(QVector<HotlinkResultType>)
