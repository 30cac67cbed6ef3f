#pragma once

#include "SlGfwGlobal.h"

#include <QString>

class QObject;
class QWidget;

// Creates the objects of one class that a plug-in offers. The kind tells the plug-in
// base which of its class lists and creation operations the class belongs to.
class SLGFW_EXPORT SlGfwCreatorBaseV2
{
public:
    enum Kind : long {
        KindGuiComponent = 1,
        KindDialog = 2,
        KindGuiComponent2 = 3,
        KindDialogForm = 10,
        KindPanelForm = 11,
        KindScreen = 20,
        KindSoftkey = 40,
        KindDialogBar = 80,
        KindFunctionBlock = 81,
        KindQWidget = 100,
    };

    SlGfwCreatorBaseV2(const QString& className, long kind);
    virtual ~SlGfwCreatorBaseV2();

    SlGfwCreatorBaseV2(const SlGfwCreatorBaseV2&) = delete;
    SlGfwCreatorBaseV2& operator=(const SlGfwCreatorBaseV2&) = delete;

    const QString& className() const;
    long kind() const;

    // Object kinds (GUI components, screens, softkeys, function blocks) create through
    // createObject, widget kinds (forms, dialog bars, plain widgets) through
    // createWidget; the other one answers null.
    virtual QObject* createObject(QObject* parent, const QString& name);
    virtual QWidget* createWidget(QWidget* parent, const QString& name);

private:
    QString m_className;
    long m_kind = 0;
};
