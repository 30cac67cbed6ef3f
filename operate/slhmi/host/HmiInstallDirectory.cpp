/*
 * Keeps the installation folder in one static string shared by set and get.
 */
#include "HmiInstallDirectory.h"

#include <QDir>

namespace {

QString& installDirectory()
{
    static QString directory;
    return directory;
}

} // namespace

void CHmiInstallDirectory::set(const QString& directory)
{
    // An empty name must stay empty, because QDir would take it for the current directory.
    installDirectory() = directory.isEmpty() ? QString() : QDir::cleanPath(QDir(directory).absolutePath());
}

QString CHmiInstallDirectory::get()
{
    return installDirectory();
}
