/*
 * Decides whether a local path may be read by a client, by comparing it with a list of folders
 * built anew on each call from the configuration, the application folder and the server library.
 * The path is compared as text after cleaning, and an existing file also by its link-free path.
 */
#include "api/DownloadScope.h"

#include "Common.h"
#include "NetServerBinding.h"
#include "cfg/AppCfg.h"

#include <QDir>
#include <QFileInfo>

namespace {

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity PathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity PathCase = Qt::CaseSensitive;
#endif

bool within(const QString& path, const QString& folder)
{
    // The character after the folder must be a separator, so "/a/bc" is not inside "/a/b"; the
    // folder itself does not count as inside.
    if (folder.isEmpty() || path.size() <= folder.size() || !path.startsWith(folder, PathCase))
        return false;
    return folder.endsWith(QLatin1Char('/')) || path.at(folder.size()) == QLatin1Char('/');
}

// Inside one of the folders by the path's text, and, for a file that exists, by its real
// path as well.
bool withinAny(const QString& path, const QStringList& folders)
{
    // Cleaning resolves ".." first: "/a/b/../c" becomes "/a/c" and no longer matches "/a/b".
    const QString cleaned = QDir::cleanPath(path);
    const QString real = QFileInfo(cleaned).canonicalFilePath();
    for (const QString& folder : folders) {
        const QString cleanedFolder = QDir::cleanPath(folder);
        if (!within(cleaned, cleanedFolder))
            continue;
        // An empty real path means that nothing exists there, so the text comparison alone
        // decides.
        if (real.isEmpty() || within(real, QFileInfo(cleanedFolder).canonicalFilePath()))
            return true;
    }
    return false;
}

} // namespace

QStringList CDownloadScope::folders(const QString& appDir)
{
    const CAppCfg& cfg = CAppCfg::instance();
    QStringList list{cfg.GetTarget(), cfg.GetProgramDir(), cfg.GetMacroDir(),
                     GetFileDirectory(cfg.GetResultFile()), cfg.GetReportDir(),
                     QStringLiteral("%1/logs").arg(appDir), GetServerJournalDir()};
    list.removeAll(QString());
    return list;
}

bool CDownloadScope::allows(const QString& appDir, const QString& path, QString& errInfo)
{
    if (QDir::isRelativePath(path)) {
        errInfo = QStringLiteral("Relative paths are refused");
        return false;
    }
    if (!withinAny(path, folders(appDir))) {
        errInfo = QStringLiteral("Access denied: outside the folders of this installation");
        return false;
    }
    return true;
}
