#pragma once

#include "SlPmExport.h"

#include <QList>
#include <QStringList>

class SlPmLogicalDrive;

// Program management's helpers.
class SLPM_EXPORT SlPmHelper final
{
public:
    static constexpr long NoError = 0;
    static constexpr long ErrDriveDeclaration = -1;

    // Appends one new object per logical drive of the installation, in declaration
    // order; the caller deletes them. ErrDriveDeclaration with the reason in
    // messages when the installation's drive declaration cannot be used; then no
    // drive is appended.
    static long createLogicalDriveData(QList<SlPmLogicalDrive*>& drives, QStringList& messages);
};
