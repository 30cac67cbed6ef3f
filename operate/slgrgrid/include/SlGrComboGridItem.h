#pragma once

#include "SlGrGridItem.h"

#include <QPointer>
#include <QStringList>

class QComboBox;

// A cell that offers a fixed list of entries; it shows the chosen entry as its text.
// Once placed in a grid the cell carries a selection field; the operator's choice
// makes the grid emit valueChanged, setCurrentItem does not.
class SLGRGRID_EXPORT SlGrComboGridItem : public SlGrGridItem
{
public:
    SlGrComboGridItem(SlGrGrid* pGrid, const QStringList& entries, bool bEditable = false);
    ~SlGrComboGridItem() override;

    QTableWidgetItem* clone() const override;

    QStringList entries() const;
    bool isEditable() const;
    // Index of the chosen entry, -1 when the list is empty.
    int currentItem() const;
    // An index outside the list is ignored.
    void setCurrentItem(int nIndex);

    // For the grid: the selection field of this cell (owned by the grid's view).
    QComboBox* createEditor();
    void setEditorEnabled(bool bEnabled);

private:
    void choose(int nIndex);

    QStringList m_entries;
    bool m_editable = false;
    int m_current = -1;
    QPointer<QComboBox> m_pEditor;
};
