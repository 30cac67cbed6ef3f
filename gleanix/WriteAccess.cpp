/*
 * Tests in advance where the plug-in will be unable to write, without creating or changing
 * anything. The settings and log files pass only if their folder passes too, and the refusals come
 * back as sentences, an empty list meaning no obstacle was found.
 */
#include "WriteAccess.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace {

// The process's own rights, not the permission bits: root may write anywhere, a member
// of the folder's group where the group may.
bool mayWrite(const QString &path, int mode)
{
    return ::access(QFile::encodeName(path).constData(), mode) == 0;
}

bool canWriteFile(const QString &file)
{
    if (!CanWriteFolder(QFileInfo(file).absolutePath()))
        return false;
    return !QFileInfo::exists(file) || mayWrite(file, W_OK);
}

} // namespace

bool CanWriteFolder(const QString &folder)
{
    QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Climbs until a real folder is found, or the path is its own parent, as "/" is. With only /a
    // present, /a/b/c is judged by /a. Adding entries there takes search permission as well as
    // write.
    while (!QFileInfo(existing).isDir() && existing != QFileInfo(existing).path())
        existing = QFileInfo(existing).path();
    return mayWrite(existing, W_OK | X_OK);
}

QStringList FindUnwritablePlaces(const QString &logFile, const QString &cfgFile, const QString &serverFolder)
{
    QStringList places;
    if (!canWriteFile(logFile))
        places.append(QStringLiteral("Cannot write the log file %1").arg(logFile));
    if (!canWriteFile(cfgFile))
        places.append(QStringLiteral("Cannot write the settings file %1").arg(cfgFile));
    if (!serverFolder.isEmpty() && !CanWriteFolder(serverFolder))
        places.append(QStringLiteral("Cannot write the server's folder %1").arg(serverFolder));
    return places;
}
