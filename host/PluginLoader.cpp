/*
 * Loads a shared library, fetches its two entry points and lets one of them create the plug-in
 * object, which this class owns. The object's code lies in the library, so the object must go
 * before the library does. After a failed load plugin() returns null and interface queries fail.
 */
#include "PluginLoader.h"

#include "SlGfwPluginExports.h"

#include <QFileInfo>

CPluginLoader::CPluginLoader(const QString& fileName)
    : m_library(fileName)
{
    // Unresolved symbols show at load time, with the loader's message, not later as
    // a crash in the middle of the HMI.
    m_library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
}

CPluginLoader::~CPluginLoader()
{
    unload();
}

bool CPluginLoader::load(QString& errInfo)
{
    const QString fileName = m_library.fileName();
    if (!QFileInfo(fileName).isFile()) {
        errInfo = QStringLiteral("cannot load the plug-in %1: the file does not exist").arg(fileName);
        return false;
    }
    if (!m_library.load()) {
        errInfo = QStringLiteral("cannot load the plug-in %1: %2")
                      .arg(fileName, m_library.errorString().simplified());
        return false;
    }
    auto instantiate = reinterpret_cast<SlGfwInstantiatePluginFunc>(m_library.resolve(SL_GFW_INSTANTIATE_PLUGIN_SYMBOL));
    auto getVersion = reinterpret_cast<SlVerGetVersionFunc>(m_library.resolve(SL_VER_GET_VERSION_SYMBOL));
    // Names the first missing entry point, the instantiate function before the version function,
    // or stays null when both are there.
    const char* pMissing = instantiate == nullptr ? SL_GFW_INSTANTIATE_PLUGIN_SYMBOL
                           : getVersion == nullptr ? SL_VER_GET_VERSION_SYMBOL
                                                   : nullptr;
    if (pMissing != nullptr) {
        errInfo = QStringLiteral("cannot load the plug-in %1: it does not export %2")
                      .arg(fileName, QLatin1String(pMissing));
        m_library.unload();
        return false;
    }
    const char* pVersion = getVersion();
    // Copied into a QString, so the text stays valid once the library is unloaded.
    m_versionText = pVersion != nullptr ? QString::fromLatin1(pVersion) : QString();
    m_pPlugin = instantiate();
    if (m_pPlugin == nullptr) {
        errInfo = QStringLiteral("cannot load the plug-in %1: it created no plug-in object").arg(fileName);
        m_library.unload();
        return false;
    }
    return true;
}

void CPluginLoader::unload()
{
    // Deleted first because its destructor is code of the library. Resetting the pointer makes a
    // second call harmless, such as the destructor's after an explicit unload.
    delete m_pPlugin;
    m_pPlugin = nullptr;
    if (m_library.isLoaded()) {
        m_library.unload();
    }
}

SlGfwPlugin* CPluginLoader::plugin() const
{
    return m_pPlugin;
}

QString CPluginLoader::version() const
{
    // Empty lines are skipped, so a closing line break does no harm: "Name\n1.2\n" gives "1.2",
    // and an empty text gives an empty version.
    const QStringList lines = m_versionText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

bool CPluginLoader::queryRaw(const QUuid& iid, void** ppInterface) const
{
    return m_pPlugin != nullptr && m_pPlugin->queryInterface(iid, ppInterface) == SlGfwPlugin::NoError
           && *ppInterface != nullptr;
}
