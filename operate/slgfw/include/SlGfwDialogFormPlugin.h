#pragma once

#include "SlGfwGlobal.h"

#include <QStringList>

class QObject;
class QWidget;

class SLGFW_EXPORT SlGfwDialogFormPlugin
{
public:
    static constexpr const char* IID = "{a2025d53-e7a8-4941-bad4-25399dc3d201}";

    virtual ~SlGfwDialogFormPlugin() = default;

    virtual QStringList dialogFormClasses() const = 0;
    // Null when no class of that exact name is offered.
    virtual QWidget* createDialogForm(const QString& className, QWidget* parent, const QString& name) = 0;
};
