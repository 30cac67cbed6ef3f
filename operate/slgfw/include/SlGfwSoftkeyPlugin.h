#pragma once

#include "SlGfwGlobal.h"

#include <QStringList>

class QObject;
class QWidget;

class SLGFW_EXPORT SlGfwSoftkeyPlugin
{
public:
    static constexpr const char* IID = "{14c89d6a-2499-4616-b579-8e1fe863c806}";

    virtual ~SlGfwSoftkeyPlugin() = default;

    virtual QStringList softkeyClasses() const = 0;
    // Null when no class of that exact name is offered.
    virtual QObject* createSoftkey(const QString& className, QObject* parent, const QString& name) = 0;
};
