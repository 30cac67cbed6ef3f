/*
 * Gets rid of files quickly: take() only renames them into a folder, and a background job unlinks
 * them. setUp() must succeed first.
 */
#include "DiscardedFiles.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <unistd.h>

bool CDiscardedFiles::setUp(const QString& folder)
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return false;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
    m_folder = QFile::encodeName(dir.absolutePath());
    return true;
}

bool CDiscardedFiles::take(const QString& path)
{
    if (m_folder.isEmpty())
        return false;
    const QByteArray taken = m_folder + '/' + QByteArray::number(m_count++);
    // A rename works only within one file system; if it fails, the file stays where it was.
    if (std::rename(QFile::encodeName(path).constData(), taken.constData()) != 0)
        return false;
    m_removal.post([taken] { ::unlink(taken.constData()); });
    return true;
}

void CDiscardedFiles::finish()
{
    m_removal.finish();
}
