#pragma once

#include "SlGfwWidgetGlobal.h"

#include <QMetaType>
#include <QTreeWidgetItem>

// One row of an SlGfwTreeWidget, with QTreeWidgetItem's semantics (texts kept also
// in hidden columns; takeChild hands the child to the caller). The navigation
// functions return the HMI type; they yield null for items of another type.
class SLGFWWIDGET_EXPORT SlGfwTreeWidgetItem : public QTreeWidgetItem
{
public:
    explicit SlGfwTreeWidgetItem(int nType = Type);
    explicit SlGfwTreeWidgetItem(const QStringList& texts, int nType = Type);
    ~SlGfwTreeWidgetItem() override;

    SlGfwTreeWidgetItem* child(int nIndex) const;
    SlGfwTreeWidgetItem* takeChild(int nIndex);
    SlGfwTreeWidgetItem* parent() const;

    // The item as the HMI type, or null.
    static SlGfwTreeWidgetItem* cast(QTreeWidgetItem* pItem);
};

// Items travel in the tree's signals, also through queued connections and spies.
Q_DECLARE_METATYPE(SlGfwTreeWidgetItem*)
