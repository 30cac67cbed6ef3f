#pragma once

#include "SlGfwGlobal.h"

#include <QStringList>

class QObject;
class QWidget;

class SLGFW_EXPORT SlGfwScreenPlugin
{
public:
    static constexpr const char* IID = "{d0d67d4b-5429-490c-a8d9-196cfe05f74f}";

    virtual ~SlGfwScreenPlugin() = default;

    virtual QStringList screenClasses() const = 0;
    // Null when no class of that exact name is offered.
    virtual QObject* createScreen(const QString& className, QObject* parent, const QString& name) = 0;
};
