#pragma once

#include "SlGfwGlobal.h"

#include <QList>
#include <QString>

// One "-slgfwpropN form.property=value" item of a screen's argument text.
struct SLGFW_EXPORT CGfwPropertyItem
{
    QString formName;
    QString propertyName;
    QString value;

    bool operator==(const CGfwPropertyItem& other) const;

    // Splits an argument text into its items. A value runs up to the next
    // " -slgfwprop<N> " item and may contain blanks; one trailing blank of the whole
    // text is dropped (argument templates end in one). Text before the first item, or
    // an item without "form.property=", makes the text invalid: false and errInfo.
    static bool parse(const QString& args, QList<CGfwPropertyItem>& items, QString& errInfo);
};
