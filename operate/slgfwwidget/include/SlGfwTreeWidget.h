#pragma once

#include "SlGfwTreeWidgetItem.h"
#include "SlGfwWidgetGlobal.h"

#include <QTreeWidget>

// A tree of SlGfwTreeWidgetItem rows with QTreeWidget's semantics. The item
// signals and look-ups carry the HMI item type; items of another type are reported
// as null.
class SLGFWWIDGET_EXPORT SlGfwTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit SlGfwTreeWidget(QWidget* parent = nullptr, const QString& name = QString());
    ~SlGfwTreeWidget() override;

    SlGfwTreeWidgetItem* topLevelItem(int nIndex) const;
    SlGfwTreeWidgetItem* takeTopLevelItem(int nIndex);
    SlGfwTreeWidgetItem* currentItem() const;

signals:
    void itemDoubleClicked(SlGfwTreeWidgetItem* pItem, int nColumn);
    void itemExpanded(SlGfwTreeWidgetItem* pItem);
    void itemCollapsed(SlGfwTreeWidgetItem* pItem);
};
