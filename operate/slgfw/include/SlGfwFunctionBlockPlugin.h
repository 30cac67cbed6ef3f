#pragma once

#include "SlGfwGlobal.h"

#include <QStringList>

class QObject;
class QWidget;

class SLGFW_EXPORT SlGfwFunctionBlockPlugin
{
public:
    static constexpr const char* IID = "{dbf00d9a-76d4-4498-ba81-e8253a087744}";

    virtual ~SlGfwFunctionBlockPlugin() = default;

    virtual QStringList functionBlockClasses() const = 0;
    // Null when no class of that exact name is offered.
    virtual QObject* createFunctionBlock(const QString& className, QObject* parent, const QString& name) = 0;
};
