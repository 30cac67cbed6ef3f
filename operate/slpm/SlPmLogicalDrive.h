#pragma once

#include "SlPmExport.h"

#include <QString>

// One logical drive of the HMI: a USB stick at the operator panel, a local drive
// or a network drive, reached at its EES path (a folder). Made by
// SlPmHelper::createLogicalDriveData.
class SLPM_EXPORT SlPmLogicalDrive final
{
public:
    enum class EKind { Local, OperatorPanel, Network };

    SlPmLogicalDrive(const QString& displayText, const QString& symbolicName, const QString& eesPath, EKind kind,
                     const QString& netDriveType);
    ~SlPmLogicalDrive();

    // bAsDeclared: the text as declared, which may be a text id (SL_PM_SK_...);
    // false shows the symbolic name in place of a text id.
    QString displayText(bool bAsDeclared = true) const;
    QString symbolicName() const;
    QString eesPath() const;
    // A drive of the operator panel (its USB socket).
    bool isEESTcu() const;
    // Whether the drive is there now.
    bool isMounted() const;
    bool isNet() const;
    // "ftp", "smb" or "nfs" for a network drive, else empty.
    QString netDriveType() const;

private:
    QString m_displayText;
    QString m_symbolicName;
    QString m_eesPath;
    EKind m_kind = EKind::Local;
    QString m_netDriveType;
};
