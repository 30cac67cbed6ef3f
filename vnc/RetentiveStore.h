#pragma once

#include "VncExport.h"

#include <QJsonObject>
#include <QString>

// The NC's battery-backed memory: one JSON file in the installation. It is
// always replaced as a whole through QSaveFile, so a crash while writing
// leaves the previous content.
class VNC_EXPORT CRetentiveStore final {
public:
    explicit CRetentiveStore(const QString& file = QString()) : m_file(file) {}

    const QString& file() const { return m_file; }
    // A missing file is an empty store (true). A file that cannot be read or
    // parsed is moved aside to "<file>.corrupt" so that it is not lost, and
    // `warning` says so (false); the NC then starts from its model.
    bool load(QJsonObject& data, QString& warning) const;
    bool save(const QJsonObject& data, QString& errInfo) const;

private:
    QString m_file;
};
