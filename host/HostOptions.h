#pragma once

#include <QString>
#include <QStringList>

// Command line of gleanix-host.
class CHostOptions
{
public:
    // False with errInfo (usage included) for a wrong command line.
    bool parse(const QStringList& arguments, QString& errInfo);

    QString installDir() const;
    bool isHeadless() const;

    // Folders and files of an installation, all derived from the installation folder.
    QString pluginFile() const;
    QString dialogConfigFile() const;
    QString ncDir() const;

private:
    QString m_installDir;
    bool m_headless = false;
};
