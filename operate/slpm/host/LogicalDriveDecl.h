#pragma once

#include <QString>

// One drive as the installation declares it (CLogicalDriveTable).
struct SLogicalDriveDecl {
    QString displayText;   // the operator's text, or a text id such as SL_PM_SK_LOCAL_TCU_USB
    QString symbolicName;  // short name, for example USB
    QString path;          // the drive's folder: absolute and cleaned
    QString kind;          // "tcu" (operator panel), "local" or "net"
    QString netType;       // for "net": "ftp", "smb" or "nfs"
};
