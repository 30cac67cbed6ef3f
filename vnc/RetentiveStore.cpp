/*
 * Loads and saves one JSON object as a whole file. load empties `data` first, so the caller sees
 * either the complete stored object or an empty one, and save reports success only once the new
 * file has replaced the old one.
 */
#include "RetentiveStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

bool CRetentiveStore::load(QJsonObject& data, QString& warning) const
{
    data = QJsonObject();
    QFile in(m_file);
    if (!in.exists())
        return true;
    QString reason;
    if (in.open(QIODevice::ReadOnly)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(in.readAll(), &error);
        in.close();
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            data = document.object();
            return true;
        }
        reason = error.error == QJsonParseError::NoError ? QStringLiteral("not an object") : error.errorString();
    } else {
        reason = in.errorString();
    }
    const QString aside = m_file + QStringLiteral(".corrupt");
    // QFile::rename does not overwrite an existing file, so an earlier aside copy has to go first.
    QFile::remove(aside);
    QFile::rename(m_file, aside);
    warning = QStringLiteral("The retentive store %1 cannot be read (%2); it was moved to %3 and the NC starts "
                             "from its machine model")
                  .arg(m_file, reason, aside);
    return false;
}

bool CRetentiveStore::save(const QJsonObject& data, QString& errInfo) const
{
    QSaveFile out(m_file);
    // Until commit succeeds, the old file stays as it was.
    if (out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(data).toJson(QJsonDocument::Compact)) >= 0
        && out.commit())
        return true;
    errInfo = QStringLiteral("Cannot write the retentive store %1 (%2)").arg(m_file, out.errorString());
    return false;
}
