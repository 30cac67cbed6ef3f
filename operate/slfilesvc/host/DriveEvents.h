#pragma once

#include "SlFileSvcExport.h"

#include <QObject>

// Where the host announces that a drive of the installation has been plugged in or
// removed; every file service object passes it on to its registered clients.
// Process-wide, used in the GUI thread.
class SLFILESVC_EXPORT CDriveEvents final : public QObject
{
    Q_OBJECT

public:
    static CDriveEvents& instance();

    // drivePath: the drive's folder as the logical drives report it (eesPath).
    void notify(const QString& drivePath, bool bMounted);

signals:
    void signalDriveMounted(const QString& drivePath);
    void signalDriveUnmounted(const QString& drivePath);

private:
    CDriveEvents() = default;
};
