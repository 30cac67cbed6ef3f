/*
 * Backs a test with a temporary folder: files are written into it, then the process-wide NC is
 * started on it.
 */
#include "NcTestInstallation.h"

#include <VirtualNc.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

CNcTestInstallation::CNcTestInstallation() = default;

QString CNcTestInstallation::defaultModel()
{
    return QStringLiteral(GLEANIX_DEFAULT_MACHINE_MODEL);
}

QString CNcTestInstallation::writeFile(const QString& relativePath, const QByteArray& content) const
{
    const QString file = path() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    // A short write counts as a failure too; the path is returned all the same.
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
        qWarning("Cannot write %s", qPrintable(file));
    return file;
}

bool CNcTestInstallation::startInstance(const QString& model) const
{
    QString errInfo;
    const bool started = CVirtualNc::initInstance(path(), model, errInfo);
    if (!started)
        qWarning("%s", qPrintable(errInfo));
    return started;
}

void CNcTestInstallation::keepOnFailure()
{
    // Call it before the test ends and this object dies: the folder is removed in the destructor.
    m_dir.setAutoRemove(!QTest::currentTestFailed());
}
