/*
 * Narrows QTreeWidgetItem's navigation to the HMI type, with cast as the single place that
 * decides.
 */
#include "SlGfwTreeWidgetItem.h"

SlGfwTreeWidgetItem::SlGfwTreeWidgetItem(int nType)
    : QTreeWidgetItem(nType)
{
}

SlGfwTreeWidgetItem::SlGfwTreeWidgetItem(const QStringList& texts, int nType)
    : QTreeWidgetItem(texts, nType)
{
}

SlGfwTreeWidgetItem::~SlGfwTreeWidgetItem() = default;

SlGfwTreeWidgetItem* SlGfwTreeWidgetItem::child(int nIndex) const
{
    return cast(QTreeWidgetItem::child(nIndex));
}

SlGfwTreeWidgetItem* SlGfwTreeWidgetItem::takeChild(int nIndex)
{
    // From here the child has no owner but this method, until it is returned. An index out of
    // range gives null, which passes through.
    QTreeWidgetItem* pTaken = QTreeWidgetItem::takeChild(nIndex);
    SlGfwTreeWidgetItem* pItem = cast(pTaken);
    if (pItem == nullptr) {
        // Not ours to hand out as this type; the caller could not delete it.
        delete pTaken;
    }
    return pItem;
}

SlGfwTreeWidgetItem* SlGfwTreeWidgetItem::parent() const
{
    // Also null for a top-level item, which has no parent item.
    return cast(QTreeWidgetItem::parent());
}

SlGfwTreeWidgetItem* SlGfwTreeWidgetItem::cast(QTreeWidgetItem* pItem)
{
    // The C++ class decides, not the type number given to the constructor; null stays null.
    return dynamic_cast<SlGfwTreeWidgetItem*>(pItem);
}
