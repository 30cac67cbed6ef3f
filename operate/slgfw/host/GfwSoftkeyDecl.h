#pragma once

#include "SlGfwGlobal.h"

#include <QString>

// One softkey as the dialog configuration declares it: its text, the function name
// handed to the form, and what the framework does when the form does not handle it.
struct SLGFW_EXPORT CGfwSoftkeyDecl
{
    enum class Target { None, Screen, Area };

    QString menuName;
    int index = 0;
    QString text;
    QString function;
    QString functionArgs;
    Target target = Target::None;
    QString targetName;
    int line = 0;
};
