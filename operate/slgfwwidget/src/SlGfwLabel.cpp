/*
 * Leaves display to QLabel; both constructors store the name as objectName, so findChild can look
 * it up.
 */
#include "SlGfwLabel.h"

SlGfwLabel::SlGfwLabel(QWidget* parent, const QString& name, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
    setObjectName(name);
}

SlGfwLabel::SlGfwLabel(const QString& text, QWidget* parent, const QString& name, Qt::WindowFlags flags)
    : QLabel(text, parent, flags)
{
    setObjectName(name);
}

SlGfwLabel::~SlGfwLabel() = default;
