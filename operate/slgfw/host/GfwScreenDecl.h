#pragma once

#include "GfwSoftkeyDecl.h"

#include <QList>

// One screen of the dialog configuration: the form it shows and its softkeys.
struct SLGFW_EXPORT CGfwScreenDecl
{
    QString name;
    QString formClass;
    QString formName;
    bool modal = false;
    QList<CGfwSoftkeyDecl> softkeys;
    int line = 0;

    // The declaration of a softkey, or null when the screen declares none there.
    const CGfwSoftkeyDecl* findSoftkey(const QString& menuName, int nIndex) const;
};
