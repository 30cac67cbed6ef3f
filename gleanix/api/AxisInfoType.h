// One axis of the channel, as the NC access layer reads it and the configuration keeps it.
#pragma once

#include <QMetaType>
#include <QString>

struct AxisInfoType {
    int index = 0;  // position in the channel's axis list, from 0
    int type = -1;  // 0 Linear, 1 Rotary, 2 Spindle, -1 any other
    QString name;
    double position = 0.0;  // programmed position; 0 in lists that carry no positions
};

inline bool operator==(const AxisInfoType& a, const AxisInfoType& b)
{
    return a.index == b.index && a.type == b.type && a.name == b.name && a.position == b.position;
}

Q_DECLARE_METATYPE(AxisInfoType)
