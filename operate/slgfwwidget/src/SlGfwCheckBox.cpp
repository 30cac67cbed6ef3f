/*
 * Leaves all behaviour to QCheckBox and stores the name as objectName, so findChild can look it
 * up.
 */
#include "SlGfwCheckBox.h"

SlGfwCheckBox::SlGfwCheckBox(QWidget* parent, const QString& name)
    : QCheckBox(parent)
{
    setObjectName(name);
}

SlGfwCheckBox::SlGfwCheckBox(const QString& text, QWidget* parent, const QString& name)
    : QCheckBox(text, parent)
{
    setObjectName(name);
}

SlGfwCheckBox::~SlGfwCheckBox() = default;
