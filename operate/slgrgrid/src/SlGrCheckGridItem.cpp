#include "SlGrCheckGridItem.h"

#include "SlGrGrid.h"

SlGrCheckGridItem::SlGrCheckGridItem(SlGrGrid* /*pGrid*/, const QString& text)
    : SlGrGridItem(text, CheckType)
{
    QTableWidgetItem::setData(Qt::CheckStateRole, Qt::Unchecked);
}

SlGrCheckGridItem::~SlGrCheckGridItem() = default;

QTableWidgetItem* SlGrCheckGridItem::clone() const
{
    return new SlGrCheckGridItem(*this);
}

bool SlGrCheckGridItem::isChecked() const
{
    return checkState() == Qt::Checked;
}

void SlGrCheckGridItem::setChecked(bool bChecked, bool bUpdate)
{
    // The base's setData: a change by the program is no operator change.
    QTableWidgetItem::setData(Qt::CheckStateRole, bChecked ? Qt::Checked : Qt::Unchecked);
    SlGrGrid* pGrid = grid();
    if (bUpdate && pGrid != nullptr) {
        pGrid->viewport()->update(pGrid->visualItemRect(this));
    }
}

// The view writes the operator's tick through this override.
void SlGrCheckGridItem::setData(int nRole, const QVariant& value)
{
    const bool bWasChecked = isChecked();
    QTableWidgetItem::setData(nRole, value);
    if (nRole == Qt::CheckStateRole && isChecked() != bWasChecked) {
        notifyOperatorChange();
    }
}
