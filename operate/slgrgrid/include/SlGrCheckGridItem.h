#pragma once

#include "SlGrGridItem.h"

// A check box cell. The operator's tick makes the grid emit valueChanged;
// setChecked does not.
class SLGRGRID_EXPORT SlGrCheckGridItem : public SlGrGridItem
{
public:
    // The grid the cell is meant for; the cell belongs to it once setItem placed it.
    SlGrCheckGridItem(SlGrGrid* pGrid, const QString& text);
    ~SlGrCheckGridItem() override;

    QTableWidgetItem* clone() const override;

    bool isChecked() const;
    // bUpdate repaints the cell at once (the view repaints changed cells anyway).
    void setChecked(bool bChecked, bool bUpdate = true);

    void setData(int nRole, const QVariant& value) override;
};
