// One calibration point of the rotary table: the base point of the kinematics or the part point
// (base plus joint offset), with the direction of the table axis.
#pragma once

#include <QString>

struct RotabType {
    QString type;  // "base" or "part"
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double i = 0.0;
    double j = 0.0;
    double k = 0.0;
};
