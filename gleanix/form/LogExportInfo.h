#pragma once

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>

// The operator's choice on the log export screen, handed back to the log form
// as the screen's modal result.
struct LogExportInfo
{
    // Where the files go.
    enum ExportKind { UsbStick = 0, NetworkClients = 1 };

    QStringList files;                          // full paths of the ticked log files
    int exportKind = UsbStick;
    QList<QPair<QString, QString>> usbTargets;  // kind 0: (folder path, display path)
    QStringList clients;                        // kind 1: peer texts of the ticked clients
};

// Registered under "LogExportInfo" the first time a variant carries it.
Q_DECLARE_METATYPE(LogExportInfo)
