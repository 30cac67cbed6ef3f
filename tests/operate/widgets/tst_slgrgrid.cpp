/*
 * Tests the grid from both sides, by program calls and by simulated mouse and key input. The main
 * rule is that valueChanged reports the operator's changes with row and column, while the same
 * change made by the program stays silent. The grid owns its cells: replacing one, removing its
 * row or destroying the grid deletes it, which CTrackedItem makes visible through a flag outside
 * the grid. Tests that click or type show the grid first and wait until it is exposed, because
 * positions and focus depend on that.
 */
#include <SlGrCheckGridItem.h>
#include <SlGrComboGridItem.h>
#include <SlGrGrid.h>
#include <SlGrHeader.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QtTest>

namespace {

// Tells when the grid deletes it.
class CTrackedItem final : public SlGrGridItem
{
public:
    // The flag must outlive the item, since the destructor writes to it. The caller starts it as
    // false, and the item only ever sets it to true.
    explicit CTrackedItem(bool* pDeleted)
        : SlGrGridItem(QStringLiteral("tracked"))
        , m_pDeleted(pDeleted)
    {
    }
    ~CTrackedItem() override { *m_pDeleted = true; }

private:
    bool* m_pDeleted = nullptr;
};

// Where the operator clicks to tick a check cell.
QPoint checkIndicatorCentre(SlGrGrid& grid, int nRow, int nCol)
{
    QStyleOptionViewItem option;
    option.initFrom(grid.viewport());
    option.rect = grid.visualRect(grid.model()->index(nRow, nCol));
    // Tells the style that the cell has a check box, so that it reserves a place for one.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return grid.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &grid).center();
}

} // namespace

// The grid widget: cells, their ownership and the operator's changes.
class TestSlGrGrid final : public QObject
{
    Q_OBJECT

private slots:
    void countsFromZeroAndAppendsEmptyRows();
    void removesRowsWithTheirCells();
    void ownsItsCells();
    void reportsTheOperatorsTickOnly();
    void reportsTheOperatorsComboChoiceOnly();
    void reportsTheOperatorsConfirmedTextOnly();
    void readOnlyColumnsRefuseTheOperator();
    void followsTheCurrentCell();
    void givesCellsTheirColumnsAndOwnPalettes();
    void headersCarryLabelsAndAlignment();
    void mapsSelectionModes_data();
    void mapsSelectionModes();
};

void TestSlGrGrid::countsFromZeroAndAppendsEmptyRows()
{
    SlGrGrid grid(0, 3, nullptr, QStringLiteral("grid"));
    QCOMPARE(grid.numRows(), 0);
    QCOMPARE(grid.numCols(), 3);
    grid.setNumRows(1);
    grid.setText(0, 2, QStringLiteral("/logs/Gleanix.log"), true);
    // Growing by one row keeps the existing texts. The new row has no item objects at first:
    // item() gives null there, while text() gives an empty string.
    grid.setNumRows(grid.numRows() + 1);
    QCOMPARE(grid.numRows(), 2);
    QCOMPARE(grid.text(0, 2), QStringLiteral("/logs/Gleanix.log"));
    QVERIFY(grid.item(1, 0) == nullptr);
    QCOMPARE(grid.text(1, 2), QString());
    // Outside the grid: nothing.
    grid.setText(5, 0, QStringLiteral("x"));
    QCOMPARE(grid.numRows(), 2);
    QVERIFY(grid.item(-1, 0) == nullptr);
}

void TestSlGrGrid::removesRowsWithTheirCells()
{
    SlGrGrid grid(3, 2);
    bool bDeleted = false;
    grid.setItem(0, 1, new CTrackedItem(&bDeleted));
    grid.setText(1, 0, QStringLiteral("second"));
    grid.setItem(2, 0, new SlGrCheckGridItem(&grid, QString()));
    // Row 0 goes and the others move up: "second" from row 1 to row 0 and the check cell from row
    // 2 to row 1, where it must still be a check cell and not a plain copy.
    grid.removeRow(0);
    QVERIFY(bDeleted);
    QCOMPARE(grid.numRows(), 2);
    QCOMPARE(grid.text(0, 0), QStringLiteral("second"));
    QVERIFY(dynamic_cast<SlGrCheckGridItem*>(grid.item(1, 0)) != nullptr);
    // Removing from the end leaves the indexes of the remaining rows unchanged. The grid has to
    // survive losing its last row.
    while (grid.numRows() > 0) {
        grid.removeRow(grid.numRows() - 1);
    }
    QCOMPARE(grid.numRows(), 0);
}

void TestSlGrGrid::ownsItsCells()
{
    // Both flags are declared outside the inner block, because bLast is written when the grid is
    // destroyed at its end.
    bool bReplaced = false;
    bool bLast = false;
    {
        SlGrGrid grid(1, 1);
        grid.setItem(0, 0, new CTrackedItem(&bReplaced));
        grid.setItem(0, 0, new CTrackedItem(&bLast));
        QVERIFY(bReplaced);
        QVERIFY(!bLast);
        QCOMPARE(grid.text(0, 0), QStringLiteral("tracked"));
        // A cell that cannot be placed is not lost.
        bool bOutside = false;
        // Row 4 does not exist in a grid of one row. setItem takes ownership all the same and
        // deletes the item, so the caller must not use the pointer afterwards.
        grid.setItem(4, 0, new CTrackedItem(&bOutside));
        QVERIFY(bOutside);
    }
    QVERIFY(bLast);
}

void TestSlGrGrid::reportsTheOperatorsTickOnly()
{
    SlGrGrid grid(1, 2);
    auto* pCheck = new SlGrCheckGridItem(&grid, QString());
    grid.setItem(0, 0, pCheck);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy changes(&grid, &SlGrGrid::valueChanged);

    // Ticking the cell and setting a text from the program must not be reported, or a form that
    // fills its grid would react to its own changes.
    pCheck->setChecked(true, true);
    grid.setText(0, 1, QStringLiteral("Gleanix.log"), true);
    QVERIFY(pCheck->isChecked());
    QCOMPARE(changes.count(), 0);

    // The cell is ticked already, so one click clears it and gives one signal for row 0, column 0.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, checkIndicatorCentre(grid, 0, 0));
    QVERIFY(!pCheck->isChecked());
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toInt(), 0);
    QCOMPARE(changes.at(0).at(1).toInt(), 0);
    // The tick must change the existing item and not replace it, so pointers held by a form stay
    // valid.
    QVERIFY(dynamic_cast<SlGrCheckGridItem*>(grid.item(0, 0)) == pCheck);
}

void TestSlGrGrid::reportsTheOperatorsComboChoiceOnly()
{
    SlGrGrid grid(2, 4);
    const QStringList axes{QString(), QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")};
    auto* pCombo = new SlGrComboGridItem(&grid, axes, false);
    grid.setItem(1, 3, pCombo);
    QSignalSpy changes(&grid, &SlGrGrid::valueChanged);

    // Index 2 is "Y", because the list starts with an empty entry at 0. The valid range is 0 to 3,
    // so the 9 below is ignored and 2 stays selected.
    pCombo->setCurrentItem(2);
    QCOMPARE(pCombo->currentItem(), 2);
    QCOMPARE(grid.text(1, 3), QStringLiteral("Y"));
    pCombo->setCurrentItem(9);
    QCOMPARE(pCombo->currentItem(), 2);
    QCOMPARE(changes.count(), 0);

    // The operator works with a real QComboBox placed in the cell, and it has to show what was set
    // through the item.
    auto* pBox = qobject_cast<QComboBox*>(grid.cellWidget(1, 3));
    QVERIFY(pBox != nullptr);
    QCOMPARE(pBox->currentIndex(), 2);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    pBox->setFocus();
    // Down moves from index 2 to 3, and this choice goes the other way, from the box into the item
    // and out as a signal for row 1, column 3.
    QTest::keyClick(pBox, Qt::Key_Down);
    QCOMPARE(pCombo->currentItem(), 3);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toInt(), 1);
    QCOMPARE(changes.at(0).at(1).toInt(), 3);
    QCOMPARE(dynamic_cast<SlGrComboGridItem*>(grid.item(1, 3))->currentItem(), 3);

    // The row goes, and with it the cell; the grid stays usable.
    grid.removeRow(1);
    QCOMPARE(grid.numRows(), 1);
}

void TestSlGrGrid::reportsTheOperatorsConfirmedTextOnly()
{
    SlGrGrid grid(1, 2);
    grid.setText(0, 1, QStringLiteral("0"));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy changes(&grid, &SlGrGrid::valueChanged);
    grid.setCurrentCell(0, 1);
    grid.editItem(grid.item(0, 1));
    // The editor is created by the grid and takes the focus, so it is found through the
    // application's focus widget.
    auto* pEditor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(pEditor != nullptr);
    pEditor->selectAll();
    QTest::keyClicks(pEditor, QStringLiteral("42"));
    // Typing alone is not reported; the entry counts once Return confirms it.
    QCOMPARE(changes.count(), 0);
    QTest::keyClick(pEditor, Qt::Key_Return);
    // Qt commits the editor's data through the event loop after Return, so the signal has to be
    // waited for.
    QTRY_COMPARE(changes.count(), 1);
    QCOMPARE(grid.text(0, 1), QStringLiteral("42"));
    QCOMPARE(changes.at(0).at(1).toInt(), 1);
}

void TestSlGrGrid::readOnlyColumnsRefuseTheOperator()
{
    SlGrGrid grid(1, 3);
    grid.setItem(0, 0, new SlGrCheckGridItem(&grid, QString()));
    grid.setText(0, 1, QStringLiteral("Gleanix.log"));
    grid.setItem(0, 2, new SlGrComboGridItem(&grid, {QStringLiteral("a"), QStringLiteral("b")}));
    // The lock takes a different form for each kind of cell: a check cell loses its checkable
    // flag, a text cell its editable flag, and a combo cell has its box disabled.
    grid.setColumnReadOnly(0, true);
    grid.setColumnReadOnly(1, true);
    grid.setColumnReadOnly(2, true);
    QVERIFY(grid.isColumnReadOnly(1));
    QVERIFY(!(grid.item(0, 0)->flags() & Qt::ItemIsUserCheckable));
    QVERIFY(!(grid.item(0, 1)->flags() & Qt::ItemIsEditable));
    QVERIFY(!grid.cellWidget(0, 2)->isEnabled());

    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setCurrentCell(0, 1);
    // Qt prints this warning when a cell cannot be edited. Announcing it keeps the log quiet and
    // also makes the test fail if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
    grid.editItem(grid.item(0, 1));
    QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()) == nullptr);

    // Unlocking gives back only what suits the cell: the check cell can be ticked again but does
    // not become editable as text.
    grid.setColumnReadOnly(0, false);
    QVERIFY(grid.item(0, 0)->flags() & Qt::ItemIsUserCheckable);
    QVERIFY(!(grid.item(0, 0)->flags() & Qt::ItemIsEditable));
}

void TestSlGrGrid::followsTheCurrentCell()
{
    SlGrGrid grid(3, 4);
    // The overload with two integers gives row and column. Setting the current cell must emit it
    // once, not once for each coordinate.
    QSignalSpy current(&grid, QOverload<int, int>::of(&SlGrGrid::currentChanged));
    grid.setCurrentCell(2, 3);
    QCOMPARE(current.count(), 1);
    QCOMPARE(current.at(0).at(0).toInt(), 2);
    QCOMPARE(current.at(0).at(1).toInt(), 3);
}

void TestSlGrGrid::givesCellsTheirColumnsAndOwnPalettes()
{
    SlGrGrid grid(2, 4);
    grid.setText(0, 0, QStringLiteral("1"));
    grid.setText(0, 3, QStringLiteral("DEF NCK INT TVX_FILE"));
    // A cell without its own palette takes the grid's Base brush as its Window brush, so Window is
    // the role to read for a cell's background.
    QCOMPARE(grid.getCellColorPalette(0, 3).brush(QPalette::Active, QPalette::Window),
             grid.palette().brush(QPalette::Active, QPalette::Base));

    const QPalette grey(Qt::lightGray);
    // The column palette must also reach cells that exist already, as the item's background shows.
    grid.setColumnColorPalette(0, grey);
    QCOMPARE(grid.getCellColorPalette(0, 0).color(QPalette::Window), QColor(Qt::lightGray));
    QCOMPARE(grid.item(0, 0)->background().color(), QColor(Qt::lightGray));

    // Starts from the cell's present palette and changes just the text colour, in all colour
    // groups, so that it also holds when the grid is inactive or disabled.
    QPalette added = grid.getCellColorPalette(0, 3);
    for (int nGroup = QPalette::Active; nGroup < QPalette::NColorGroups; ++nGroup) {
        added.setBrush(static_cast<QPalette::ColorGroup>(nGroup), QPalette::Text, QBrush(Qt::darkGreen));
    }
    grid.setCellColorPalette(0, 3, added);
    QCOMPARE(grid.getCellColorPalette(0, 3).color(QPalette::Text), QColor(Qt::darkGreen));
    QCOMPARE(grid.item(0, 3)->foreground().color(), QColor(Qt::darkGreen));
    // The palette goes with its row.
    grid.removeRow(0);
    // The former row 1 is now row 0 and never had a palette, so the grid's text colour applies
    // instead of dark green.
    QCOMPARE(grid.getCellColorPalette(0, 3).color(QPalette::Text), grid.palette().color(QPalette::Text));

    // The cell follows the second argument, left, and not the third. Vertical centring is added by
    // the grid, so the item reports AlignLeft combined with AlignVCenter.
    grid.setColumnAlignment(3, Qt::AlignLeft, Qt::AlignHCenter);
    grid.setText(0, 3, QStringLiteral("M30"));
    QCOMPARE(grid.item(0, 3)->textAlignment(), static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter));
}

void TestSlGrGrid::headersCarryLabelsAndAlignment()
{
    SlGrGrid grid(0, 3);
    SlGrHeader* pHeader = grid.horizontalHeader();
    QVERIFY(pHeader != nullptr);
    pHeader->setLabel(1, QStringLiteral("Log File"), -1);
    // The third argument is the column width in pixels: 40 here, which sectionSize confirms.
    pHeader->setLabel(2, QStringLiteral("Path"), 40);
    pHeader->setSectionAlignment(1, Qt::AlignLeft, Qt::AlignLeft);
    QCOMPARE(pHeader->label(1), QStringLiteral("Log File"));
    QCOMPARE(grid.horizontalHeaderItem(1)->textAlignment(), static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(pHeader->sectionSize(2), 40);
    // Section 7 lies outside the three columns. The call is ignored and must not add columns.
    pHeader->setLabel(7, QStringLiteral("none"));
    QCOMPARE(grid.columnCount(), 3);

    // A margin of 0 hides the header on that side: the left margin controls the vertical header,
    // the top margin the horizontal one.
    grid.setLeftMargin(0);
    QVERIFY(grid.verticalHeader()->isHidden());
    grid.setTopMargin(0);
    QVERIFY(grid.horizontalHeader()->isHidden());
    grid.hideColumn(2);
    QVERIFY(grid.isColumnHidden(2));
}

// The grid takes its mode as a plain number, which sets two Qt properties at once. Modes 0 and 2
// both allow a single selection and differ in what is selected, a cell or a whole row; mode 4
// turns selection off.
void TestSlGrGrid::mapsSelectionModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("selection");
    QTest::addColumn<int>("behavior");
    QTest::newRow("single cell") << 0 << int(QAbstractItemView::SingleSelection) << int(QAbstractItemView::SelectItems);
    QTest::newRow("single row") << 2 << int(QAbstractItemView::SingleSelection) << int(QAbstractItemView::SelectRows);
    QTest::newRow("none") << 4 << int(QAbstractItemView::NoSelection) << int(QAbstractItemView::SelectItems);
}

void TestSlGrGrid::mapsSelectionModes()
{
    QFETCH(int, mode);
    QFETCH(int, selection);
    QFETCH(int, behavior);
    SlGrGrid grid(1, 1);
    grid.setSelectionMode(mode);
    QCOMPARE(int(grid.selectionMode()), selection);
    QCOMPARE(int(grid.selectionBehavior()), behavior);
}

// A full QApplication is needed for the cell editors, the style lookup and
// QApplication::focusWidget().
QTEST_MAIN(TestSlGrGrid)
#include "tst_slgrgrid.moc"
