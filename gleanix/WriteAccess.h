#pragma once

#include <QString>
#include <QStringList>

// Whether this process may create and replace files in the folder; a folder not there yet
// counts as the nearest one above it that is, where it would be made.
bool CanWriteFolder(const QString &folder);

// The places the plug-in writes to that this process cannot, one sentence each for the
// operator: the log file, the settings file (replaced as a whole, so its folder counts
// too) and, when not empty, the server library's folder.
QStringList FindUnwritablePlaces(const QString &logFile, const QString &cfgFile, const QString &serverFolder);
