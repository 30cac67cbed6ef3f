/*
 * Leaves behaviour to QRadioButton; both constructors store the name as objectName, so findChild
 * can look it up.
 */
#include "SlGfwRadioButton.h"

SlGfwRadioButton::SlGfwRadioButton(QWidget* parent, const QString& name)
    : QRadioButton(parent)
{
    setObjectName(name);
}

SlGfwRadioButton::SlGfwRadioButton(const QString& text, QWidget* parent, const QString& name)
    : QRadioButton(text, parent)
{
    setObjectName(name);
}

SlGfwRadioButton::~SlGfwRadioButton() = default;
