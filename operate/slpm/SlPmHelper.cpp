/*
 * Turns the drive declaration in the installation folder into SlPmLogicalDrive objects: the folder
 * comes from SlHmiFileAccessQt, CLogicalDriveTable reads the entries, and kindOf maps each entry's
 * kind.
 */
#include "SlPmHelper.h"

#include "LogicalDriveTable.h"
#include "SlPmLogicalDrive.h"

#include <SlHmiFileAccessQt.h>

#include <NcFaultRegistry.h>

namespace {

// Any kind other than "tcu" and "net", also an empty one, counts as local.
SlPmLogicalDrive::EKind kindOf(const SLogicalDriveDecl& drive)
{
    if (drive.kind == QLatin1String("tcu")) {
        return SlPmLogicalDrive::EKind::OperatorPanel;
    }
    return drive.kind == QLatin1String("net") ? SlPmLogicalDrive::EKind::Network : SlPmLogicalDrive::EKind::Local;
}

} // namespace

long SlPmHelper::createLogicalDriveData(QList<SlPmLogicalDrive*>& drives, QStringList& messages)
{
    const QString installDir = SlHmiFileAccessQt::hmiInstallDirectory();
    long fault = NoError;
    if (CNcFaultRegistry::failed("drive", "createLogicalDriveData", fault, installDir)) {
        return fault;
    }
    // Without an announced folder there are simply no drives, which is no error.
    if (installDir.isEmpty()) {
        return NoError;
    }
    QVector<SLogicalDriveDecl> declared;
    QString errInfo;
    // The whole declaration is read before the first object is created, so a failure leaves drives
    // untouched.
    if (!CLogicalDriveTable::read(installDir, declared, errInfo)) {
        messages.append(errInfo);
        return ErrDriveDeclaration;
    }
    for (const SLogicalDriveDecl& drive : qAsConst(declared)) {
        drives.append(
            new SlPmLogicalDrive(drive.displayText, drive.symbolicName, drive.path, kindOf(drive), drive.netType));
    }
    return NoError;
}
