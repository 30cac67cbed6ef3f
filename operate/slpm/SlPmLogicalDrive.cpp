/*
 * Describes one logical drive. The answers come from values fixed at construction, except
 * isMounted, which looks at the file system on every call.
 */
#include "SlPmLogicalDrive.h"

#include <QFileInfo>

// A net type is kept only for network drives, so netDriveType() is empty for the other kinds.
SlPmLogicalDrive::SlPmLogicalDrive(const QString& displayText, const QString& symbolicName, const QString& eesPath,
                                   EKind kind, const QString& netDriveType)
    : m_displayText(displayText)
    , m_symbolicName(symbolicName)
    , m_eesPath(eesPath)
    , m_kind(kind)
    , m_netDriveType(kind == EKind::Network ? netDriveType : QString())
{
}

SlPmLogicalDrive::~SlPmLogicalDrive() = default;

QString SlPmLogicalDrive::displayText(bool bAsDeclared) const
{
    // A declared text such as "SL_X" is replaced by the symbolic name; with bAsDeclared the caller
    // gets "SL_X" itself.
    if (!bAsDeclared && m_displayText.startsWith(QLatin1String("SL_"))) {
        return m_symbolicName;
    }
    return m_displayText;
}

QString SlPmLogicalDrive::symbolicName() const
{
    return m_symbolicName;
}

QString SlPmLogicalDrive::eesPath() const
{
    return m_eesPath;
}

bool SlPmLogicalDrive::isEESTcu() const
{
    return m_kind == EKind::OperatorPanel;
}

// A drive is there while its folder is.
bool SlPmLogicalDrive::isMounted() const
{
    return QFileInfo(m_eesPath).isDir();
}

bool SlPmLogicalDrive::isNet() const
{
    return m_kind == EKind::Network;
}

QString SlPmLogicalDrive::netDriveType() const
{
    return m_netDriveType;
}
