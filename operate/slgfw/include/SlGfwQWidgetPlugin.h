#pragma once

#include "SlGfwGlobal.h"

#include <QStringList>

class QObject;
class QWidget;

class SLGFW_EXPORT SlGfwQWidgetPlugin
{
public:
    static constexpr const char* IID = "{2d80a539-d986-4e9b-ba69-0a40a8dec3ff}";

    virtual ~SlGfwQWidgetPlugin() = default;

    virtual QStringList qwidgetClasses() const = 0;
    // Null when no class of that exact name is offered.
    virtual QWidget* createQWidget(const QString& className, QWidget* parent, const QString& name) = 0;
};
