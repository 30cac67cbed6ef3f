/*
 * Gives the framework's forms their object name and a lookup of image files by plain file name.
 * The lookup checks the name, builds an ordered folder list from the installation directory and
 * stops at the first folder that holds the file.
 */
#include "SlGfwBaseForm.h"

#include "GleanixLayout.h"

#include <SlHmiFileAccessQt.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// The order is the search priority. Without an installation directory the list is empty, so a
// search ends in ErrImageNotFound.
QStringList imageFolders(bool bWithOem)
{
    const QString installDir = SlHmiFileAccessQt::hmiInstallDirectory();
    if (installDir.isEmpty()) {
        return {};
    }
    QStringList folders;
    if (bWithOem) {
        folders.append(QStringLiteral("%1/%2").arg(installDir, QLatin1String(GleanixLayout::OemImageDir)));
    }
    folders.append(QStringLiteral("%1/%2").arg(installDir, QLatin1String(GleanixLayout::ImageDir)));
    return folders;
}

// Both separators are refused on every platform; "fv_file.png" passes, "ico/fv_file.png" and ".."
// do not.
bool isPlainFileName(const QString& fileName)
{
    return !fileName.isEmpty() && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\'))
           && fileName != QLatin1String(".") && fileName != QLatin1String("..");
}

} // namespace

SlGfwBaseForm::SlGfwBaseForm(QWidget* parent, const QString& name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(name);
}

SlGfwBaseForm::~SlGfwBaseForm() = default;

long SlGfwBaseForm::searchImageFile(const QString& fileName, QString& fullPath, bool bWithOem) const
{
    // Cleared first, so a failed search leaves no old path behind.
    fullPath.clear();
    if (!isPlainFileName(fileName)) {
        return ErrBadImageName;
    }
    for (const QString& folder : imageFolders(bWithOem)) {
        const QFileInfo image(QDir(folder), fileName);
        if (image.isFile()) {
            fullPath = image.absoluteFilePath();
            return NoError;
        }
    }
    return ErrImageNotFound;
}
