/*
 * Behaves as QTreeView and stores the name as objectName.
 */
#include "SlGfwTreeView.h"

SlGfwTreeView::SlGfwTreeView(QWidget* parent, const QString& name)
    : QTreeView(parent)
{
    setObjectName(name);
}

SlGfwTreeView::~SlGfwTreeView() = default;
