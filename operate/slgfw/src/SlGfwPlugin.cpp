/*
 * Answers interface requests by identifier and tracks registered objects through QPointer, which
 * turns null once its object is destroyed.
 */
#include "SlGfwPlugin.h"

SlGfwPlugin::SlGfwPlugin(QObject* parent, const QString& name)
    : QObject(parent)
{
    setObjectName(name);
}

SlGfwPlugin::~SlGfwPlugin() = default;

long SlGfwPlugin::queryInterface(const QUuid& iid, void** ppInterface)
{
    if (ppInterface == nullptr) {
        return ErrNullOut;
    }
    // The void pointer holds an SlGfwPlugin*, so the caller must cast it back to exactly that
    // type.
    if (iid == QUuid(IID)) {
        *ppInterface = this;
        return NoError;
    }
    *ppInterface = nullptr;
    return ErrNoInterface;
}

void SlGfwPlugin::registerObject(QObject* pObject)
{
    if (pObject != nullptr) {
        m_registeredObjects.append(pObject);
    }
}

QList<QObject*> SlGfwPlugin::registeredObjects() const
{
    QList<QObject*> objects;
    for (const QPointer<QObject>& pObject : m_registeredObjects) {
        // Skips destroyed objects; one registered twice is listed twice.
        if (pObject) {
            objects.append(pObject.data());
        }
    }
    return objects;
}
