#pragma once

#include "SlGfwCreatorBaseV2.h"

#include <QObject>

// Creator of a GUI component class T, constructed as T(QObject* parent, const QString& name).
// Without a class name the class's meta-object name is used.
template <class T>
class SlGfwGuiComponentCreatorV2 : public SlGfwCreatorBaseV2
{
public:
    explicit SlGfwGuiComponentCreatorV2(const QString& className = QString::fromLatin1(T::staticMetaObject.className()),
                                        long kind = KindGuiComponent)
        : SlGfwCreatorBaseV2(className, kind)
    {
    }

    QObject* createObject(QObject* parent, const QString& name) override { return new T(parent, name); }
};
