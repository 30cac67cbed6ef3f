/*
 * Passes QTreeWidget's item signals and look-ups through SlGfwTreeWidgetItem::cast, so callers
 * receive the HMI type or null.
 */
#include "SlGfwTreeWidget.h"

SlGfwTreeWidget::SlGfwTreeWidget(QWidget* parent, const QString& name)
    : QTreeWidget(parent)
{
    setObjectName(name);
    // The base signals are named explicitly because this class declares signals of the same names;
    // each is emitted again with the cast item.
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* pItem, int nColumn) {
        emit itemDoubleClicked(SlGfwTreeWidgetItem::cast(pItem), nColumn);
    });
    connect(this, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* pItem) { emit itemExpanded(SlGfwTreeWidgetItem::cast(pItem)); });
    connect(this, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* pItem) { emit itemCollapsed(SlGfwTreeWidgetItem::cast(pItem)); });
}

SlGfwTreeWidget::~SlGfwTreeWidget() = default;

SlGfwTreeWidgetItem* SlGfwTreeWidget::topLevelItem(int nIndex) const
{
    return SlGfwTreeWidgetItem::cast(QTreeWidget::topLevelItem(nIndex));
}

SlGfwTreeWidgetItem* SlGfwTreeWidget::takeTopLevelItem(int nIndex)
{
    QTreeWidgetItem* pTaken = QTreeWidget::takeTopLevelItem(nIndex);
    SlGfwTreeWidgetItem* pItem = SlGfwTreeWidgetItem::cast(pTaken);
    // The taken item no longer belongs to the tree. One of another type is returned as null, so it
    // is deleted here or it would leak. For an index out of range pTaken is null too, and the
    // delete does nothing.
    if (pItem == nullptr) {
        delete pTaken;
    }
    return pItem;
}

SlGfwTreeWidgetItem* SlGfwTreeWidget::currentItem() const
{
    return SlGfwTreeWidgetItem::cast(QTreeWidget::currentItem());
}
