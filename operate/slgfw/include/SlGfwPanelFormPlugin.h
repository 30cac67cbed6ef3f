#pragma once

#include "SlGfwGlobal.h"

#include <QStringList>

class QObject;
class QWidget;

class SLGFW_EXPORT SlGfwPanelFormPlugin
{
public:
    static constexpr const char* IID = "{ee23ac07-97c0-4d16-aa8b-bee32e5b44dd}";

    virtual ~SlGfwPanelFormPlugin() = default;

    virtual QStringList panelFormClasses() const = 0;
    // Null when no class of that exact name is offered.
    virtual QWidget* createPanelForm(const QString& className, QWidget* parent, const QString& name) = 0;
};
