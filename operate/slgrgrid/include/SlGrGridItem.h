#pragma once

#include "SlGrGlobal.h"

#include <QTableWidgetItem>

class SlGrGrid;

// A text cell of an SlGrGrid and the common type of its cells: SlGrGrid::item
// returns this type, which the caller casts (dynamic_cast) to the check or combo
// cell it expects.
class SLGRGRID_EXPORT SlGrGridItem : public QTableWidgetItem
{
public:
    static constexpr int TextType = QTableWidgetItem::UserType + 1;
    static constexpr int CheckType = QTableWidgetItem::UserType + 2;
    static constexpr int ComboType = QTableWidgetItem::UserType + 3;

    explicit SlGrGridItem(const QString& text = QString(), int nType = TextType);
    ~SlGrGridItem() override;

    QTableWidgetItem* clone() const override;

    // The grid the cell is placed in, or null.
    SlGrGrid* grid() const;

protected:
    // For the cells: the operator has changed this cell.
    void notifyOperatorChange();
};
