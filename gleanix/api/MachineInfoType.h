// What the NC facade knows about the machine, collected once when it starts.
#pragma once

#include "api/AxisInfoType.h"

#include <QList>
#include <QString>

struct MachineInfoType {
    QString model;       // control model ("840D sl"), empty when the NC type is unknown
    QString technology;  // "Turning", "Milling", "Grinding" or empty
    QString version;     // Operate version from its version file
    bool isMetric = false;
    QList<AxisInfoType> axes;  // every axis of the channel, spindles included
};
