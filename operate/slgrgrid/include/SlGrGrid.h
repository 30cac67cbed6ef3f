#pragma once

#include "SlGrGlobal.h"
#include "SlGrGridItem.h"
#include "SlGrHeader.h"

#include <QHash>
#include <QPalette>
#include <QTableWidget>

// The HMI's table of cells. Rows and columns count from 0; a cell holds an
// SlGrGridItem (text, SlGrCheckGridItem or SlGrComboGridItem), which the grid owns
// once setItem has placed it.
//
// valueChanged(row, column) reports a change made by the operator: a ticked or
// unticked check cell, an entry chosen in a combo cell, a text entered in an
// editable cell. Changes made through the program (setText, setChecked,
// setCurrentItem) are not reported. currentChanged(row, column) follows the current
// cell.
class SLGRGRID_EXPORT SlGrGrid : public QTableWidget
{
    Q_OBJECT

public:
    // Values of setSelectionMode.
    static constexpr int SelectSingleCell = 0;
    static constexpr int SelectCells = 1;
    static constexpr int SelectSingleRow = 2;
    static constexpr int SelectRows = 3;
    static constexpr int SelectNone = 4;

    SlGrGrid(int nRows, int nCols, QWidget* parent = nullptr, const QString& name = QString());
    ~SlGrGrid() override;

    int numRows() const;
    int numCols() const;
    // More rows are appended empty; fewer drop the last rows with their cells.
    void setNumRows(int nRows);

    // Creates a text cell when the cell is empty. bUpdate repaints the cell at once.
    void setText(int nRow, int nCol, const QString& text, bool bUpdate = true);
    // Empty for an empty cell.
    QString text(int nRow, int nCol) const;
    // The cell, or null.
    SlGrGridItem* item(int nRow, int nCol) const;
    // The grid takes the cell and deletes the one it replaces; null empties the cell.
    void setItem(int nRow, int nCol, SlGrGridItem* pItem);

    // Fits the column to its contents (plus the column distance).
    void adjustColumn(int nCol);
    // A read-only column keeps the operator from editing, ticking or choosing.
    void setColumnReadOnly(int nCol, bool bReadOnly);
    bool isColumnReadOnly(int nCol) const;
    // Alignment and alternative alignment: the first one's horizontal direction wins,
    // the second one's stands in when the first gives none.
    void setColumnAlignment(int nCol, Qt::Alignment alignment, Qt::Alignment alternative);

    void setFrame(bool bFrame);
    void setSorting(bool bSorting);
    void setRowMovingEnabled(bool bEnabled);
    void setColumnMovingEnabled(bool bEnabled);
    // Width of the row header (left) and height of the column header (top); 0 hides it.
    void setLeftMargin(int nMargin);
    void setTopMargin(int nMargin);
    // One of the Select... values; another value is ignored.
    void setSelectionMode(int nMode);
    // Extra room between columns (added by adjustColumn) and between rows.
    void setColumnDistance(int nDistance);
    void setRowDistance(int nDistance);
    int columnDistance() const;
    int rowDistance() const;

    // Cell colours: the cell's palette if it has one, else its column's, else the
    // grid's (with the base colour as background). The cell shows the palette's
    // window brush (active group) as background and its text brush as text colour.
    void setColumnColorPalette(int nCol, const QPalette& palette);
    QPalette getCellColorPalette(int nRow, int nCol) const;
    void setCellColorPalette(int nRow, int nCol, const QPalette& palette);

    SlGrHeader* horizontalHeader() const;
    SlGrHeader* verticalHeader() const;

signals:
    void currentChanged(int nRow, int nCol);
    void valueChanged(int nRow, int nCol);

protected:
    using QTableWidget::currentChanged;

    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* pEvent) override;

protected slots:
    void commitData(QWidget* pEditor) override;

private:
    friend class SlGrGridItem;

    struct SColumn {
        bool readOnly = false;
        bool aligned = false;
        Qt::Alignment alignment;
        bool hasPalette = false;
        QPalette palette;
    };

    void emitOperatorChange(int nRow, int nCol);
    void applyCellLook(int nRow, int nCol);
    void applyColumnLook(int nCol);
    QPalette defaultCellPalette() const;

    QHash<int, SColumn> m_columns;
    int m_columnDistance = 0;
    int m_rowDistance = 0;
    int m_baseRowHeight = 0;
};
