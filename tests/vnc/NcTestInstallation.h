#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A throw-away installation folder for a virtual NC under test, with helpers
// to write model and NC files into it.
class CNcTestInstallation final {
public:
    CNcTestInstallation();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // The project's default machine model (config/machine.json).
    static QString defaultModel();
    // Writes a file below the installation and returns its full path.
    QString writeFile(const QString& relativePath, const QByteArray& content) const;
    // The folder that holds the NC file system of this installation.
    QString ncFolder() const { return path() + QStringLiteral("/vnc/nc"); }
    // Starts the process-wide NC on this installation.
    bool startInstance(const QString& model = defaultModel()) const;
    // Keeps the folder of a failed test for a look afterwards.
    void keepOnFailure();

private:
    QTemporaryDir m_dir;
};
