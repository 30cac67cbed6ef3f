/*
 * Shows a line-by-line comparison of the NC's definition file in a grid and hands back the new
 * file text on "doOK". Each attach loads the file, passes its lines to
 * CUgudDefinitionMerge::compare and adds one row for each resulting line; detaching empties the
 * grid. The grid is the only store of the comparison: newFileText rebuilds the answer from the
 * marker and text columns. After a failed load the OK softkey is locked until a later load
 * succeeds.
 */
#include "form/GleanixFormUGUD.h"

#include "Common.h"
#include "Log.h"
#include "ScreenHelpers.h"
#include "cfg/AppCfg.h"

#include <SlGrGrid.h>
#include <SlGrHeader.h>
#include <SlQFileSvc.h>

#include <QGridLayout>
#include <QPalette>

namespace {

constexpr Qt::Alignment Centered = Qt::AlignHCenter | Qt::AlignVCenter;
// The column indexes below are used both for writing cells in addRow and for reading them back in
// newFileText, so they must stay distinct and below ColumnCount.
constexpr int ColumnCount = 4;
constexpr int OldNumberColumn = 0;
constexpr int NewNumberColumn = 1;
constexpr int MarkerColumn = 2;
constexpr int TextColumn = 3;
constexpr int OkSoftkey = 8;
const QString ScreenName = QStringLiteral("screenUGUD");
const QString VerticalMenu = QStringLiteral("myVr");

// Reads the NC's UGUD.DEF through a local copy. A missing file is no error: it
// gives no lines. Failures are logged with the NC path.
bool LoadUgudFile(QStringList &lines)
{
    const CAppCfg &cfg = CAppCfg::instance();
    const QString ncFile = cfg.GetUgudNcFile();
    const QString tempFile = cfg.GetUgudTempFile();
    // Returns false so that the early exit can pass it on directly; the later steps ignore the
    // value and leave bOk at false.
    const auto fail = [&ncFile](const char *reason) {
        LogError(QStringLiteral("Load UGUD file failed. File=%1, ErrInfo=%2").arg(ncFile, QLatin1String(reason)));
        return false;
    };

    SlQFileSvc fileSvc;
    if (fileSvc.init() != 0)
        return fail("Cannot init filesvc");
    bool bOk = false;
    bool bExists = false;
    QString errInfo;
    if (fileSvc.exist(ncFile, bExists) != 0)
        fail("Cannot check if file exists");
    else if (!bExists)
        bOk = true;
    else if (fileSvc.copyFile(ncFile, tempFile, true) != 0)
        fail("Cannot copy file");
    else if (!ReadTextFile(tempFile, lines, errInfo, 0))
        fail("Cannot read file");
    else
        bOk = true;
    // bOk is also true for a missing file, so bExists is needed here to avoid logging a load that
    // did not take place.
    if (bOk && bExists)
        LogInfo(QStringLiteral("Load UGUD file succeeded. File=%1").arg(ncFile));
    // The chain above has no return of its own, so each outcome after a successful init comes
    // through this cleanup.
    RemoveFile(tempFile);
    fileSvc.fini();
    return bOk;
}

} // namespace

GleanixFormUGUD::GleanixFormUGUD(QWidget *parent, const QString &name, Qt::WindowFlags flags)
    : SlGfwDialogForm(parent, name, flags)
{
    setGeometricNavigationEnabled(false);
    m_pGrid = new SlGrGrid(0, ColumnCount, this);
    setUpGrid();
    auto *pLayout = new QGridLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pGrid, 1, 1, 1, 1);
    setCaptionBarElementCount(1);
    setCaptionBarElementAlignment(Centered, 0);
    setStatusBarElementCount(1);
    setStatusBarVisible(true);
    setStatusBarElementAlignment(Qt::AlignLeft, 0);
    connect(m_pGrid, QOverload<int, int>::of(&SlGrGrid::currentChanged), this,
            &GleanixFormUGUD::slotUGUDGridCurrentChanged);
}

GleanixFormUGUD::~GleanixFormUGUD() = default;

void GleanixFormUGUD::setUpGrid()
{
    m_pGrid->setFrame(false);
    m_pGrid->setShowGrid(false);
    m_pGrid->setSelectionMode(2);
    m_pGrid->setRowMovingEnabled(false);
    m_pGrid->setColumnMovingEnabled(false);
    m_pGrid->setSorting(false);
    m_pGrid->setColumnDistance(0);
    m_pGrid->setRowDistance(0);
    m_pGrid->horizontalHeader()->setVisible(false);
    m_pGrid->verticalHeader()->setVisible(false);
    m_pGrid->setTopMargin(0);
    m_pGrid->setLeftMargin(0);
    const QPalette numberPalette(Qt::lightGray);
    for (int nCol = 0; nCol < ColumnCount; ++nCol) {
        const QString label = nCol == TextColumn ? QStringLiteral("Text") : QString();
        m_pGrid->horizontalHeader()->setLabel(nCol, label, -1);
        m_pGrid->setColumnReadOnly(nCol, true);
        m_pGrid->setColumnAlignment(nCol, Qt::AlignLeft, Qt::AlignHCenter);
        // The text column is left out because colourText sets its colours cell by cell.
        if (nCol != TextColumn)
            m_pGrid->setColumnColorPalette(nCol, numberPalette);
    }
}

void GleanixFormUGUD::attachedToScreen(const QString &screenName)
{
    BeginModalVisit(this, propCaption);
    buildComparison();
    SlGfwDialogForm::attachedToScreen(screenName);
}

void GleanixFormUGUD::detachedFromScreen(const QString &screenName)
{
    clearRows();
    SlGfwDialogForm::detachedFromScreen(screenName);
}

void GleanixFormUGUD::onFunction(const QString &name, const QString &args, bool &handled)
{
    // The answer is read from the grid before the return is started, since detachedFromScreen
    // clears the rows. When no modal return takes place, the function goes on to the base class
    // unless it was handled already.
    const QString result = name == QLatin1String("doOK") ? newFileText() : QString();
    if (ReturnFromModalScreen(this, QVariant(result), propBackScreen))
        handled = true;
    if (!handled)
        SlGfwDialogForm::onFunction(name, args, handled);
}

void GleanixFormUGUD::slotUGUDGridCurrentChanged(int nRow, int nCol)
{
    if (!m_pGrid || m_pGrid->numCols() != ColumnCount)
        return;
    // The status bar repeats the line's text whichever column is current. A position outside the
    // grid, such as row -1, leaves the status text as it is.
    if (nRow >= 0 && nRow < m_pGrid->numRows() && nCol >= 0 && nCol < ColumnCount)
        setStatusBarElementText(m_pGrid->text(nRow, TextColumn), 0);
}

void GleanixFormUGUD::buildComparison()
{
    if (!m_pGrid) {
        refuseConfirmation(QStringLiteral("Invaild list widget"));
        return;
    }
    // Emptied before the load, so no rows of an earlier comparison remain when the load fails.
    clearRows();
    QStringList currentLines;
    if (!LoadUgudFile(currentLines)) {
        refuseConfirmation(QStringLiteral("Cannot load UGUD file"));
        return;
    }
    // A missing or empty file still gives nine rows: the eight lines of the definition block and a
    // closing M30, all marked as added.
    for (const CUgudDefinitionMerge::SLine &line : CUgudDefinitionMerge::compare(currentLines))
        addRow(line);
    adjustColumns();
    // A load that failed on an earlier visit must not keep the operator from
    // confirming the comparison that is shown now.
    SetSoftkeyEnabled(dialog(), ScreenName, OkSoftkey, true, VerticalMenu);
}

void GleanixFormUGUD::addRow(const CUgudDefinitionMerge::SLine &line)
{
    // The count before growing is the index of the new row: with 3 rows the grid grows to 4 and
    // row 3 is filled.
    const int nRow = m_pGrid->numRows();
    m_pGrid->setNumRows(nRow + 1);
    setNumberCell(nRow, OldNumberColumn, line.nOldNumber);
    setNumberCell(nRow, NewNumberColumn, line.nNewNumber);
    m_pGrid->setText(nRow, MarkerColumn, CUgudDefinitionMerge::marker(line.kind), true);
    m_pGrid->setText(nRow, TextColumn, line.text, true);
    colourText(nRow, line.kind);
}

void GleanixFormUGUD::setNumberCell(int nRow, int nCol, int nNumber)
{
    // The comparison uses 0 for a line that is absent from one of the files; such a cell stays
    // blank.
    m_pGrid->setText(nRow, nCol, nNumber < 1 ? QString() : QString::number(nNumber), true);
}

void GleanixFormUGUD::colourText(int nRow, CUgudDefinitionMerge::ELineKind kind)
{
    if (kind == CUgudDefinitionMerge::ELineKind::Kept)
        return;
    const QColor colour = kind == CUgudDefinitionMerge::ELineKind::Added ? Qt::darkGreen : Qt::darkRed;
    // Starts from the cell's present palette and replaces the text brush alone, so its other
    // colours stay.
    QPalette palette = m_pGrid->getCellColorPalette(nRow, TextColumn);
    palette.setBrush(QPalette::All, QPalette::Text, colour);
    m_pGrid->setCellColorPalette(nRow, TextColumn, palette);
}

void GleanixFormUGUD::adjustColumns()
{
    for (int nCol = 0; nCol < m_pGrid->numCols(); ++nCol) {
        if (!m_pGrid->isColumnHidden(nCol))
            m_pGrid->adjustColumn(nCol);
    }
}

void GleanixFormUGUD::clearRows()
{
    if (!m_pGrid)
        return;
    // From the last row upwards, so that a removal does not shift the rows still to be visited.
    for (int nRow = m_pGrid->numRows() - 1; nRow >= 0; --nRow)
        m_pGrid->removeRow(nRow);
}

// Both failure exits of buildComparison end here. OK is locked because confirming without rows
// would answer the empty text, the same as leaving by another function.
void GleanixFormUGUD::refuseConfirmation(const QString &status)
{
    setStatusBarElementText(status, 0);
    SetSoftkeyEnabled(dialog(), ScreenName, OkSoftkey, false, VerticalMenu);
}

QString GleanixFormUGUD::newFileText() const
{
    if (!m_pGrid || m_pGrid->numRows() == 0 || m_pGrid->numCols() != ColumnCount)
        return QString();
    QString text;
    for (int nRow = 0; nRow < m_pGrid->numRows(); ++nRow) {
        // The literal must equal CUgudDefinitionMerge::marker for removed lines, or those lines
        // would return to the file. Rows "+" A, "-" B and an unmarked C give "A\nC\n".
        if (m_pGrid->text(nRow, MarkerColumn) != QLatin1String("-"))
            text += m_pGrid->text(nRow, TextColumn) + QLatin1Char('\n');
    }
    return text;
}
