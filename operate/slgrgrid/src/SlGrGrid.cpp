/*
 * Builds the grid on QTableWidget, with settings per column that are applied to the cells. Column
 * settings live in m_columns and cell palettes in the items; applyCellLook turns both into flags,
 * alignment and brushes, and it runs whenever a cell is placed or a setting changes. That way the
 * order of filling the grid and setting up its columns does not matter for cells placed through
 * setItem. Operator changes leave as valueChanged: text entries through commitData, ticks and
 * selections through emitOperatorChange.
 */
#include "SlGrGrid.h"

#include "GridAlignment.h"
#include "SlGrCheckGridItem.h"
#include "SlGrComboGridItem.h"

#include <QComboBox>

namespace {

// The palette a cell carries of its own, kept with the cell so that it moves and
// goes with its row.
constexpr int CellPaletteRole = Qt::UserRole + 0x5147;

// The margin is the header's thickness in pixels: 0 or less hides the header, a positive value
// shows it and fixes its width (rows) or height (columns).
void showHeader(QHeaderView* pHeader, int nMargin)
{
    pHeader->setVisible(nMargin > 0);
    if (nMargin <= 0) {
        return;
    }
    if (pHeader->orientation() == Qt::Vertical) {
        pHeader->setFixedWidth(nMargin);
    } else {
        pHeader->setFixedHeight(nMargin);
    }
}

} // namespace

SlGrGrid::SlGrGrid(int nRows, int nCols, QWidget* parent, const QString& name)
    : QTableWidget(nRows, nCols, parent)
{
    setObjectName(name);
    // Both headers must be SlGrHeader objects, because horizontalHeader() and verticalHeader()
    // cast to that type without a check.
    setHorizontalHeader(new SlGrHeader(Qt::Horizontal, this));
    setVerticalHeader(new SlGrHeader(Qt::Vertical, this));
    // The table clones this prototype when it has to create a cell itself, for example when the
    // operator types into an empty one; item() then finds an SlGrGridItem there too.
    setItemPrototype(new SlGrGridItem);
    // Read before any row distance is added, so that setRowDistance has a fixed value to start
    // from.
    m_baseRowHeight = QTableWidget::verticalHeader()->defaultSectionSize();
    connect(this, &QTableWidget::currentCellChanged, this,
            [this](int nRow, int nCol) { emit currentChanged(nRow, nCol); });
}

SlGrGrid::~SlGrGrid() = default;

int SlGrGrid::numRows() const
{
    return rowCount();
}

int SlGrGrid::numCols() const
{
    return columnCount();
}

void SlGrGrid::setNumRows(int nRows)
{
    setRowCount(qMax(0, nRows));
}

void SlGrGrid::setText(int nRow, int nCol, const QString& text, bool bUpdate)
{
    if (nRow < 0 || nRow >= rowCount() || nCol < 0 || nCol >= columnCount()) {
        return;
    }
    // An existing cell keeps its type, palette and flags and gets only the new text; an empty one
    // gets a new text cell.
    if (SlGrGridItem* pItem = item(nRow, nCol)) {
        pItem->setText(text);
    } else {
        setItem(nRow, nCol, new SlGrGridItem(text));
    }
    if (bUpdate) {
        viewport()->update(visualRect(model()->index(nRow, nCol)));
    }
}

QString SlGrGrid::text(int nRow, int nCol) const
{
    const SlGrGridItem* pItem = item(nRow, nCol);
    return pItem != nullptr ? pItem->text() : QString();
}

// Returns null for an empty cell, for a position outside the grid and for an item that is not an
// SlGrGridItem.
SlGrGridItem* SlGrGrid::item(int nRow, int nCol) const
{
    return dynamic_cast<SlGrGridItem*>(QTableWidget::item(nRow, nCol));
}

// The grid takes over pItem in every case: for a position outside the grid it is deleted at once,
// so the caller must not use it after such a call. A null pItem empties the cell.
void SlGrGrid::setItem(int nRow, int nCol, SlGrGridItem* pItem)
{
    if (nRow < 0 || nRow >= rowCount() || nCol < 0 || nCol >= columnCount()) {
        delete pItem;
        return;
    }
    // A selection field belongs to the position, not to the item; left in place, it would cover
    // the new cell.
    removeCellWidget(nRow, nCol);
    if (pItem == nullptr) {
        // takeItem hands the item back to the caller, so it has to be deleted here.
        delete takeItem(nRow, nCol);
        return;
    }
    QTableWidget::setItem(nRow, nCol, pItem);
    if (auto* pCombo = dynamic_cast<SlGrComboGridItem*>(pItem)) {
        setCellWidget(nRow, nCol, pCombo->createEditor());
    }
    // Comes last, since it needs the item in the table and, for a selection cell, the box that it
    // enables or disables.
    applyCellLook(nRow, nCol);
}

void SlGrGrid::adjustColumn(int nCol)
{
    // The width starts from the contents each time, so repeated calls do not add up: contents of
    // 80 with a distance of 10 give 90 after every call.
    resizeColumnToContents(nCol);
    if (m_columnDistance > 0) {
        setColumnWidth(nCol, columnWidth(nCol) + m_columnDistance);
    }
}

void SlGrGrid::setColumnReadOnly(int nCol, bool bReadOnly)
{
    // Creates the column's entry on first use. The setting is kept here as well as in the cells,
    // so that cells placed later take it over.
    m_columns[nCol].readOnly = bReadOnly;
    applyColumnLook(nCol);
}

bool SlGrGrid::isColumnReadOnly(int nCol) const
{
    return m_columns.value(nCol).readOnly;
}

void SlGrGrid::setColumnAlignment(int nCol, Qt::Alignment alignment, Qt::Alignment alternative)
{
    SColumn& column = m_columns[nCol];
    column.aligned = true;
    column.alignment = GridAlignment(alignment, alternative);
    applyColumnLook(nCol);
}

void SlGrGrid::setFrame(bool bFrame)
{
    setFrameShape(bFrame ? QFrame::StyledPanel : QFrame::NoFrame);
}

void SlGrGrid::setSorting(bool bSorting)
{
    setSortingEnabled(bSorting);
}

void SlGrGrid::setRowMovingEnabled(bool bEnabled)
{
    QTableWidget::verticalHeader()->setSectionsMovable(bEnabled);
}

void SlGrGrid::setColumnMovingEnabled(bool bEnabled)
{
    QTableWidget::horizontalHeader()->setSectionsMovable(bEnabled);
}

void SlGrGrid::setLeftMargin(int nMargin)
{
    showHeader(QTableWidget::verticalHeader(), nMargin);
}

void SlGrGrid::setTopMargin(int nMargin)
{
    showHeader(QTableWidget::horizontalHeader(), nMargin);
}

void SlGrGrid::setSelectionMode(int nMode)
{
    // Each mode pairs how much can be selected with the unit, single cells or whole rows.
    // SelectNone leaves the unit as it was, and an unknown number changes nothing.
    switch (nMode) {
    case SelectSingleCell:
        QTableWidget::setSelectionMode(SingleSelection);
        setSelectionBehavior(SelectItems);
        break;
    case SelectCells:
        QTableWidget::setSelectionMode(ExtendedSelection);
        setSelectionBehavior(SelectItems);
        break;
    case SelectSingleRow:
        QTableWidget::setSelectionMode(SingleSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        break;
    case SelectRows:
        QTableWidget::setSelectionMode(ExtendedSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        break;
    case SelectNone:
        QTableWidget::setSelectionMode(NoSelection);
        break;
    default:
        break;
    }
}

void SlGrGrid::setColumnDistance(int nDistance)
{
    m_columnDistance = qMax(0, nDistance);
}

void SlGrGrid::setRowDistance(int nDistance)
{
    // The distance is added to the height noted at construction, not to the present one: with a
    // base of 30, a distance of 4 and then 6 gives 36, not 40.
    m_rowDistance = qMax(0, nDistance);
    QTableWidget::verticalHeader()->setDefaultSectionSize(m_baseRowHeight + m_rowDistance);
}

int SlGrGrid::columnDistance() const
{
    return m_columnDistance;
}

int SlGrGrid::rowDistance() const
{
    return m_rowDistance;
}

void SlGrGrid::setColumnColorPalette(int nCol, const QPalette& palette)
{
    SColumn& column = m_columns[nCol];
    column.hasPalette = true;
    column.palette = palette;
    applyColumnLook(nCol);
}

QPalette SlGrGrid::getCellColorPalette(int nRow, int nCol) const
{
    const SlGrGridItem* pItem = item(nRow, nCol);
    // The cell's own palette comes first, then the column's, then the one derived from the grid.
    const QVariant own = pItem != nullptr ? pItem->data(CellPaletteRole) : QVariant();
    if (own.canConvert<QPalette>()) {
        return own.value<QPalette>();
    }
    const SColumn column = m_columns.value(nCol);
    return column.hasPalette ? column.palette : defaultCellPalette();
}

void SlGrGrid::setCellColorPalette(int nRow, int nCol, const QPalette& palette)
{
    if (nRow < 0 || nRow >= rowCount() || nCol < 0 || nCol >= columnCount()) {
        return;
    }
    // The palette is stored in the item, so an empty cell needs one first.
    if (item(nRow, nCol) == nullptr) {
        setItem(nRow, nCol, new SlGrGridItem);
    }
    item(nRow, nCol)->setData(CellPaletteRole, QVariant::fromValue(palette));
    // Storing the palette alone colours nothing; this call turns it into the item's brushes.
    applyCellLook(nRow, nCol);
}

SlGrHeader* SlGrGrid::horizontalHeader() const
{
    return static_cast<SlGrHeader*>(QTableWidget::horizontalHeader());
}

SlGrHeader* SlGrGrid::verticalHeader() const
{
    return static_cast<SlGrHeader*>(QTableWidget::verticalHeader());
}

// Cells of a read-only column, also empty ones, open no editor.
bool SlGrGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* pEvent)
{
    // An empty cell has no item whose flags could forbid editing, so the column has to be asked
    // here.
    if (index.isValid() && isColumnReadOnly(index.column())) {
        return false;
    }
    return QTableWidget::edit(index, trigger, pEvent);
}

// The operator has confirmed an entry in a text cell.
void SlGrGrid::commitData(QWidget* pEditor)
{
    const QModelIndex index = currentIndex();
    // Taken before the base class writes the entry; confirming "5" over "5" therefore emits
    // nothing.
    const QString before = text(index.row(), index.column());
    QTableWidget::commitData(pEditor);
    if (index.isValid() && text(index.row(), index.column()) != before) {
        emit valueChanged(index.row(), index.column());
    }
}

// Items are no QObjects and cannot emit signals, so check and selection cells report through this
// method.
void SlGrGrid::emitOperatorChange(int nRow, int nCol)
{
    emit valueChanged(nRow, nCol);
}

void SlGrGrid::applyColumnLook(int nCol)
{
    for (int nRow = 0; nRow < rowCount(); ++nRow) {
        applyCellLook(nRow, nCol);
    }
}

void SlGrGrid::applyCellLook(int nRow, int nCol)
{
    SlGrGridItem* pItem = item(nRow, nCol);
    if (pItem == nullptr) {
        return;
    }
    const SColumn column = m_columns.value(nCol);
    // The flags are built anew each time, so lifting read-only brings the operator's access back.
    // Selection cells get neither of the extra flags, since their box takes the input.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!column.readOnly) {
        if (pItem->type() == SlGrGridItem::CheckType) {
            flags |= Qt::ItemIsUserCheckable;
        } else if (pItem->type() == SlGrGridItem::TextType) {
            flags |= Qt::ItemIsEditable;
        }
    }
    pItem->setFlags(flags);
    if (auto* pCombo = dynamic_cast<SlGrComboGridItem*>(pItem)) {
        pCombo->setEditorEnabled(!column.readOnly);
    }
    // Without an alignment set for the column, the item keeps its own.
    if (column.aligned) {
        pItem->setTextAlignment(static_cast<int>(column.alignment));
    }
    if (column.hasPalette || pItem->data(CellPaletteRole).canConvert<QPalette>()) {
        const QPalette palette = getCellColorPalette(nRow, nCol);
        // The cell's background is the palette's Window colour, not Base, and only the Active
        // group is used.
        pItem->setBackground(palette.brush(QPalette::Active, QPalette::Window));
        pItem->setForeground(palette.brush(QPalette::Active, QPalette::Text));
    }
}

QPalette SlGrGrid::defaultCellPalette() const
{
    QPalette cellPalette = palette();
    for (int nGroup = QPalette::Active; nGroup < QPalette::NColorGroups; ++nGroup) {
        const auto group = static_cast<QPalette::ColorGroup>(nGroup);
        // Cell palettes carry the background as Window, while the table itself paints with Base;
        // copying Base over makes the default palette describe what an uncoloured cell looks like.
        cellPalette.setBrush(group, QPalette::Window, cellPalette.brush(group, QPalette::Base));
    }
    return cellPalette;
}
