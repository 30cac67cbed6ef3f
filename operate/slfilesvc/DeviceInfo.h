#pragma once

#include <QMetaType>
#include <QString>

// One storage device of the computer (SlQFileSvc::listWindowsDevices).
struct DeviceInfo {
    QString name;           // display name of the volume
    QString path;           // where it is mounted
    int type = 0;           // the device type asked for (1: fixed disks)
    bool isMounted = false;
};

Q_DECLARE_METATYPE(DeviceInfo)
