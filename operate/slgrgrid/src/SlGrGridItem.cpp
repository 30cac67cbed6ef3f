/*
 * Implements the basic grid cell, which finds its grid through the table it sits in and reports
 * operator changes there with its current position; outside a grid it reports nothing.
 */
#include "SlGrGridItem.h"

#include "SlGrGrid.h"

SlGrGridItem::SlGrGridItem(const QString& text, int nType)
    : QTableWidgetItem(text, nType)
{
}

SlGrGridItem::~SlGrGridItem() = default;

QTableWidgetItem* SlGrGridItem::clone() const
{
    return new SlGrGridItem(*this);
}

SlGrGrid* SlGrGridItem::grid() const
{
    return qobject_cast<SlGrGrid*>(tableWidget());
}

void SlGrGridItem::notifyOperatorChange()
{
    if (SlGrGrid* pGrid = grid()) {
        pGrid->emitOperatorChange(row(), column());
    }
}
