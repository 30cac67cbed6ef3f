/*
 * Passes the host's drive changes on as signals of one process-wide object, created on first use.
 */
#include "DriveEvents.h"

CDriveEvents& CDriveEvents::instance()
{
    static CDriveEvents events;
    return events;
}

void CDriveEvents::notify(const QString& drivePath, bool bMounted)
{
    if (bMounted) {
        emit signalDriveMounted(drivePath);
    } else {
        emit signalDriveUnmounted(drivePath);
    }
}
