#pragma once

#include "SlHmiGlobal.h"

#include <QString>

// Host side of SlHmiFileAccessQt: the host shell announces the installation folder
// once at start, before it loads any plug-in.
class SLHMI_EXPORT CHmiInstallDirectory
{
public:
    // Stored as an absolute, cleaned path.
    static void set(const QString& directory);
    static QString get();
};
