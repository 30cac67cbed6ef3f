/*
 * Labels and aligns the sections of a grid's rows or columns. Writing goes through sectionItem,
 * which checks the section number and supplies the header item; label asks the model instead, so
 * reading creates no item.
 */
#include "SlGrHeader.h"

#include "GridAlignment.h"

#include <QTableWidget>

SlGrHeader::SlGrHeader(Qt::Orientation orientation, QTableWidget* pGrid)
    : QHeaderView(orientation, pGrid)
    , m_pGrid(pGrid)
{
    // QTableWidget makes the headers it creates itself clickable and highlighted, but a header set
    // from outside has to ask for both.
    setSectionsClickable(true);
    setHighlightSections(true);
}

SlGrHeader::~SlGrHeader() = default;

void SlGrHeader::setSectionAlignment(int nSection, Qt::Alignment alignment, Qt::Alignment alternative)
{
    if (QTableWidgetItem* pItem = sectionItem(nSection)) {
        pItem->setTextAlignment(static_cast<int>(GridAlignment(alignment, alternative)));
    }
}

void SlGrHeader::setLabel(int nSection, const QString& text, int nSize)
{
    QTableWidgetItem* pItem = sectionItem(nSection);
    if (pItem == nullptr) {
        return;
    }
    pItem->setText(text);
    // The default of -1 keeps the present size, while 0 counts as a size.
    if (nSize >= 0) {
        resizeSection(nSection, nSize);
    }
}

QString SlGrHeader::label(int nSection) const
{
    // A section without an item yields the table's own numbering, so label(0) returns "1".
    const QVariant text = model() != nullptr ? model()->headerData(nSection, orientation()) : QVariant();
    return text.toString();
}

// The header's texts live in the grid's header items; a section gets its item on
// first use.
QTableWidgetItem* SlGrHeader::sectionItem(int nSection)
{
    const bool bHorizontal = orientation() == Qt::Horizontal;
    const int nCount = bHorizontal ? m_pGrid->columnCount() : m_pGrid->rowCount();
    if (nSection < 0 || nSection >= nCount) {
        return nullptr;
    }
    QTableWidgetItem* pItem = bHorizontal ? m_pGrid->horizontalHeaderItem(nSection) : m_pGrid->verticalHeaderItem(nSection);
    if (pItem == nullptr) {
        pItem = new QTableWidgetItem;
        // The table takes ownership of the item.
        if (bHorizontal) {
            m_pGrid->setHorizontalHeaderItem(nSection, pItem);
        } else {
            m_pGrid->setVerticalHeaderItem(nSection, pItem);
        }
    }
    return pItem;
}
