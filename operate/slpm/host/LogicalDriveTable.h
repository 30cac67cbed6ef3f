#pragma once

#include "LogicalDriveDecl.h"
#include "SlPmExport.h"

#include <QVector>

// The logical drives of an installation, declared in
// oem/sinumerik/hmi/cfg/logdrive.json:
//
//   {"drives": [
//     {"displayText": "SL_PM_SK_LOCAL_TCU_USB", "symbolicName": "USB",
//      "path": "media/usb", "kind": "tcu"},
//     {"displayText": "Reports", "symbolicName": "NET1", "path": "media/net",
//      "kind": "net", "netType": "smb"}
//   ]}
//
// path is the drive's folder, relative to the installation folder or absolute. A
// drive is mounted while its folder exists; removing it moves the folder (with its
// content) to .unplugged/<name> beside it, plugging it in moves it back.
class SLPM_EXPORT CLogicalDriveTable final
{
public:
    static QString declarationFile(const QString& installDir);
    // A missing declaration file means no drives. False with errInfo for a file that
    // cannot be read, is no such document, or declares a drive incompletely.
    static bool read(const QString& installDir, QVector<SLogicalDriveDecl>& drives, QString& errInfo);
    static bool isMounted(const SLogicalDriveDecl& drive);
    // Plugs in (bMount) or removes the declared drive whose folder is path (absolute,
    // or relative to the installation folder) and announces it to the file service
    // (CDriveEvents). drivePath: the drive's folder. Only declared drives are touched.
    static bool setMounted(const QString& installDir, const QString& path, bool bMount, QString& drivePath,
                           QString& errInfo);
};
