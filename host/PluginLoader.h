#pragma once

#include <QLibrary>
#include <QString>
#include <QUuid>

class SlGfwPlugin;

// Loads a plug-in library, creates its plug-in object and, at the end, deletes the
// object and unloads the library again.
class CPluginLoader
{
public:
    explicit CPluginLoader(const QString& fileName);
    ~CPluginLoader();

    CPluginLoader(const CPluginLoader&) = delete;
    CPluginLoader& operator=(const CPluginLoader&) = delete;

    // False with a one-line errInfo when the library cannot be loaded, lacks an entry
    // point or creates no plug-in object.
    bool load(QString& errInfo);
    // Deletes the plug-in object, then unloads the library.
    void unload();

    SlGfwPlugin* plugin() const;
    // The version number from the library's version text (its last line).
    QString version() const;

    // The plug-in's interface I (one of the SlGfw...Plugin classes), or null.
    template <class I>
    I* queryInterface() const
    {
        void* pInterface = nullptr;
        return queryRaw(QUuid(I::IID), &pInterface) ? static_cast<I*>(pInterface) : nullptr;
    }

private:
    bool queryRaw(const QUuid& iid, void** ppInterface) const;

    QLibrary m_library;
    SlGfwPlugin* m_pPlugin = nullptr;
    QString m_versionText;
};
