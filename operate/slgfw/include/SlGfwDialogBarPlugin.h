#pragma once

#include "SlGfwGlobal.h"

#include <QStringList>

class QObject;
class QWidget;

class SLGFW_EXPORT SlGfwDialogBarPlugin
{
public:
    static constexpr const char* IID = "{14d1493d-0808-4c59-be3f-8f47876696cb}";

    virtual ~SlGfwDialogBarPlugin() = default;

    virtual QStringList dialogBarClasses() const = 0;
    // Null when no class of that exact name is offered.
    virtual QWidget* createDialogBar(const QString& className, QWidget* parent, const QString& name) = 0;
};
