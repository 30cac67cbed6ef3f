/*
 * Reads the command line into an installation folder and a headless flag, from which the path
 * getters build their results. parse() has to succeed first, as the getters do no checks and would
 * otherwise build on an empty or unverified folder.
 */
#include "HostOptions.h"

#include "GleanixLayout.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char* const Usage = "usage: gleanix-host --install DIR [--headless]";

} // namespace

bool CHostOptions::parse(const QStringList& arguments, QString& errInfo)
{
    // Element 0 is the program's own name.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // The value is consumed by the increment, and a repeated option overwrites the earlier
        // one. As the last argument, "--install" has no value and is reported as unknown.
        if (argument == QLatin1String("--install") && i + 1 < arguments.size()) {
            m_installDir = arguments.at(++i);
        } else if (argument == QLatin1String("--headless")) {
            m_headless = true;
        } else {
            errInfo = QStringLiteral("unknown argument '%1'; %2").arg(argument, QLatin1String(Usage));
            return false;
        }
    }
    if (m_installDir.isEmpty()) {
        errInfo = QLatin1String(Usage);
        return false;
    }
    if (!QFileInfo(m_installDir).isDir()) {
        errInfo = QStringLiteral("the installation folder %1 does not exist").arg(m_installDir);
        return false;
    }
    // Made absolute so that a later change of working directory does not matter: "a/../b" given in
    // /srv becomes "/srv/b".
    m_installDir = QDir::cleanPath(QDir(m_installDir).absolutePath());
    return true;
}

QString CHostOptions::installDir() const
{
    return m_installDir;
}

bool CHostOptions::isHeadless() const
{
    return m_headless;
}

QString CHostOptions::pluginFile() const
{
    return QStringLiteral("%1/%2/libgleanix.so").arg(m_installDir, QLatin1String(GleanixLayout::ApplDir));
}

QString CHostOptions::dialogConfigFile() const
{
    return QStringLiteral("%1/%2/gleanix-dialog.conf").arg(m_installDir, QLatin1String(GleanixLayout::HmiCfgDir));
}

QString CHostOptions::ncDir() const
{
    return m_installDir + QStringLiteral("/nc");
}
