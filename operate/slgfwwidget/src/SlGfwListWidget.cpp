/*
 * Behaves as QListWidget and stores the name as objectName.
 */
#include "SlGfwListWidget.h"

SlGfwListWidget::SlGfwListWidget(QWidget* parent, const QString& name)
    : QListWidget(parent)
{
    setObjectName(name);
}

SlGfwListWidget::~SlGfwListWidget() = default;
