#pragma once

#include "SlGfwGuiComponentCreatorV2.h"

// Creator of an HMI dialog class T (a GUI component of the dialog kind).
template <class T>
class SlGfwDialogCreatorV2 : public SlGfwGuiComponentCreatorV2<T>
{
public:
    explicit SlGfwDialogCreatorV2(const QString& className = QString::fromLatin1(T::staticMetaObject.className()))
        : SlGfwGuiComponentCreatorV2<T>(className, SlGfwCreatorBaseV2::KindDialog)
    {
    }
};
