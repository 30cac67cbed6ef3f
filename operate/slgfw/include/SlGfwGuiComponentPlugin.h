#pragma once

#include "SlGfwGlobal.h"

#include <QStringList>

class QObject;
class QWidget;

class SLGFW_EXPORT SlGfwGuiComponentPlugin
{
public:
    static constexpr const char* IID = "{24442ea6-c087-4801-80c7-12f385acfdb3}";

    virtual ~SlGfwGuiComponentPlugin() = default;

    virtual QStringList guiComponentClasses() const = 0;
    // Null when no class of that exact name is offered.
    virtual QObject* createGuiComponent(const QString& className, QObject* parent, const QString& name) = 0;
};
