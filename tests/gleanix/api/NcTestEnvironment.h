// A virtual NC on a temporary installation for the NC access tests: the machine model of the
// project (optionally changed per test) with the TVX_* definitions activated.
#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

class CNcTestEnvironment final {
public:
    // The TVX_* variables of the plug-in's definition block and the accessor-only ones.
    static QStringList definitionLines();
    // The project's machine model file (config/machine.json).
    static QString defaultModelFile();
    static QJsonObject defaultModel();

    // Starts the process-wide NC on a fresh installation and activates definitionLines(),
    // replacing an NC started before.
    bool start(const QJsonObject& model = defaultModel());
    // Stops the NC and starts it again on the same installation, as a restart of the host does.
    bool restartNc();
    QString errorText() const { return m_error; }
    QString path(const QString& relative) const;

    // Direct access to the NC, standing for the machine or the part program.
    static QVariant ncValue(const QString& address);
    static bool setNcValue(const QString& address, const QVariant& value);

private:
    bool writeFile(const QString& relative, const QByteArray& content);

    QTemporaryDir m_dir;
    QString m_error;
    int m_installCount = 0;
    QString m_install;
    QString m_modelFile;
};
