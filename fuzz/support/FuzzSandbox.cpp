/*
 * Keeps a temporary folder with a known set of top-level entries and treats whatever else appears
 * there as stray. The names are compared with whole top-level entries, so the folders must be
 * plain names: "a/b" would make "a" stray.
 */
#include "FuzzSandbox.h"

#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

CFuzzSandbox::CFuzzSandbox(const QStringList& folders)
    : m_folders(folders)
{
    FUZZ_REQUIRE(m_dir.isValid(), QStringLiteral("no temporary folder for the sandbox"));
    for (const QString& folder : folders)
        FUZZ_REQUIRE(QDir().mkpath(path(folder)), QStringLiteral("cannot create ") + path(folder));
}

QString CFuzzSandbox::path(const QString& relative) const
{
    return relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative);
}

QStringList CFuzzSandbox::strayEntries() const
{
    QStringList stray;
    // Hidden and system entries are listed as well, so dot files and broken links do not go
    // unnoticed.
    const QStringList entries =
        QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (!m_folders.contains(entry))
            stray.append(entry);
    }
    return stray;
}

void CFuzzSandbox::removeStrayEntries() const
{
    for (const QString& entry : strayEntries()) {
        const QString full = path(entry);
        // isDir() follows links, so a link to a folder is removed as a link and its target is left
        // alone.
        if (QFileInfo(full).isDir() && !QFileInfo(full).isSymLink())
            QDir(full).removeRecursively();
        else
            QFile::remove(full);
    }
}

void CFuzzSandbox::reset(const QString& folder) const
{
    QDir(path(folder)).removeRecursively();
    QDir().mkpath(path(folder));
}
