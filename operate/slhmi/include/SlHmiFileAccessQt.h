#pragma once

#include "SlHmiGlobal.h"

#include <QString>

// File locations of the HMI installation.
class SLHMI_EXPORT SlHmiFileAccessQt
{
public:
    // The HMI installation folder ("/" separators, no trailing "/"); empty while the
    // host has not announced it.
    static QString hmiInstallDirectory();
};
