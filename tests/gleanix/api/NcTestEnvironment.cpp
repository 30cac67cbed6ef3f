/*
 * Builds an installation folder with a machine model, starts the virtual NC on it and lets tests
 * read and write NC values directly. The NC is one instance for the whole process, so a second
 * start() also affects objects that were using the first. The folders lie in the temporary
 * directory of this object, which therefore has to outlive the running NC. Functions that return
 * false leave the reason in m_error, except setNcValue(), which is static.
 */
#include "NcTestEnvironment.h"

#include <VirtualNc.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

const char kUgudFile[] = "//NC/DEF.DIR/UGUD.DEF";

} // namespace

QStringList CNcTestEnvironment::definitionLines()
{
    return {
        QStringLiteral("; NC Server Variables"),
        QStringLiteral("DEF NCK INT TVX_FILE"),
        QStringLiteral("DEF NCK INT TVX_VINT[5]"),
        QStringLiteral("DEF NCK REAL TVX_VAR[1000]"),
        QStringLiteral("DEF NCK BOOL TVX_PRGISMETRIC"),
        QStringLiteral("DEF NCK INT TVX_DIALOG_VINT[4]"),
        QStringLiteral("DEF NCK STRING[256] TVX_DIALOG_VSTR[3]"),
        QStringLiteral("DEF NCK REAL TVX_FINDSPHERE[7]"),
        QStringLiteral("DEF NCK INT TVX_CONTROL, TVX_STATE, TVX_ERROR, TVX_RESULT, TVX_OP"),
        QStringLiteral("DEF NCK STRING[64] TVX_PROGRAM"),
        QStringLiteral("DEF NCK REAL TVX_DATA[20]"),
        QStringLiteral("M30"),
    };
}

QString CNcTestEnvironment::defaultModelFile()
{
    return QStringLiteral(GLEANIX_DEFAULT_MACHINE_MODEL);
}

QJsonObject CNcTestEnvironment::defaultModel()
{
    QFile file(defaultModelFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file that does not hold a JSON object gives an empty object here, just as an unreadable
    // file does above.
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool CNcTestEnvironment::start(const QJsonObject& model)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // Each start gets a folder of its own, install1, then install2, so nothing an earlier NC
    // stored is carried over.
    const QString install = QStringLiteral("install%1").arg(++m_installCount);
    const QString modelFile = install + QStringLiteral("/machine.json");
    if (!writeFile(modelFile, QJsonDocument(model).toJson()))
        return false;
    m_install = path(install);
    m_modelFile = path(modelFile);
    if (!CVirtualNc::initInstance(m_install, m_modelFile, m_error))
        return false;
    // The definition file can be written only now, because the running NC's file system supplies
    // its local path.
    QString ugud;
    CVirtualNc* nc = CVirtualNc::instance();
    if (nc->fileSystem().localPath(QString::fromLatin1(kUgudFile), ugud) != 0) {
        m_error = QStringLiteral("no local path for the definition file");
        return false;
    }
    QFile file(ugud);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(definitionLines().join(QLatin1Char('\n')).toUtf8() + '\n') < 0) {
        m_error = file.errorString();
        return false;
    }
    // Closing flushes the buffered text; the NC must find the complete file when it activates it.
    file.close();
    return nc->activateDefinitionFile(QString::fromLatin1(kUgudFile), m_error) == 0;
}

// Uses the folder and model file remembered by start(), so start() must have succeeded before.
bool CNcTestEnvironment::restartNc()
{
    CVirtualNc::resetInstance();
    return CVirtualNc::initInstance(m_install, m_modelFile, m_error);
}

QString CNcTestEnvironment::path(const QString& relative) const
{
    return m_dir.filePath(relative);
}

QVariant CNcTestEnvironment::ncValue(const QString& address)
{
    QVariant value;
    CVirtualNc::instance()->read(address, value);
    return value;
}

bool CNcTestEnvironment::setNcValue(const QString& address, const QVariant& value)
{
    return CVirtualNc::instance()->write(address, value) == 0;
}

bool CNcTestEnvironment::writeFile(const QString& relative, const QByteArray& content)
{
    const QString target = path(relative);
    // For machine.json this creates the installation folder itself, which does not exist yet at
    // that point.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) < 0) {
        m_error = file.errorString();
        return false;
    }
    return true;
}
