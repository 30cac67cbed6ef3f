#pragma once

#include "SlGfwGlobal.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

// The object a plug-in library hands to the host. The host asks it for its interfaces
// by identifier (queryInterface) and never casts it directly, so that a plug-in built
// against another revision of these headers still answers only what it offers.
class SLGFW_EXPORT SlGfwPlugin : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* IID = "{a5de2c68-6aaa-4479-9062-369b62052eaa}";

    // Result codes of queryInterface.
    static constexpr long NoError = 0;
    static constexpr long ErrNullOut = -1;
    static constexpr long ErrNoInterface = 0x80000003L;

    explicit SlGfwPlugin(QObject* parent = nullptr, const QString& name = QString());
    ~SlGfwPlugin() override;

    // ppInterface null: ErrNullOut, nothing touched. Known identifier: *ppInterface is
    // the interface, NoError. Unknown: *ppInterface = nullptr, ErrNoInterface.
    virtual long queryInterface(const QUuid& iid, void** ppInterface);

    // Records an object created through this plug-in. The plug-in does not own it.
    void registerObject(QObject* pObject);
    // The registered objects that still exist, in registration order.
    QList<QObject*> registeredObjects() const;

private:
    QList<QPointer<QObject>> m_registeredObjects;
};
