#pragma once

#include "SlGfwCreatorBaseV2.h"

#include <QWidget>

// Creator of a dialog form class T, constructed as
// T(QWidget* parent, const QString& name, Qt::WindowFlags flags) without window flags.
template <class T>
class SlGfwDialogFormCreatorV2 : public SlGfwCreatorBaseV2
{
public:
    explicit SlGfwDialogFormCreatorV2(const QString& className = QString::fromLatin1(T::staticMetaObject.className()))
        : SlGfwCreatorBaseV2(className, KindDialogForm)
    {
    }

    QWidget* createWidget(QWidget* parent, const QString& name) override
    {
        return new T(parent, name, Qt::WindowFlags());
    }
};
