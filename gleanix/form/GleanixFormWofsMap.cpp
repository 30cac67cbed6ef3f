/*
 * Lets the operator choose a machine axis for each application axis in a grid of combo boxes and
 * answers the chosen numbers as one text. Attaching loads the stored map and the choices from the
 * configuration and builds the rows; a combo change or "mapDefault" then rewrites the number and
 * type cells. The answer is read from the number column and not from the combo boxes, so that
 * column has to follow each choice. Detaching drops the rows and the loaded lists, and the next
 * attach loads them again.
 */
#include "form/GleanixFormWofsMap.h"

#include "Common.h"
#include "cfg/AppCfg.h"

#include "ScreenHelpers.h"

#include <SlGrComboGridItem.h>
#include <SlGrGrid.h>
#include <SlGrHeader.h>

#include <QGridLayout>

namespace {

constexpr Qt::Alignment Centered = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr int ColumnCount = 4;
constexpr int AxisNameColumn = 0;
constexpr int NumberColumn = 1;
constexpr int TypeColumn = 2;
constexpr int ChoiceColumn = 3;

} // namespace

GleanixFormWofsMap::GleanixFormWofsMap(QWidget *parent, const QString &name, Qt::WindowFlags flags)
    : SlGfwDialogForm(parent, name, flags)
{
    setGeometricNavigationEnabled(false);
    m_pGrid = new SlGrGrid(0, ColumnCount, this);
    setUpGrid();
    auto *pLayout = new QGridLayout(this);
    pLayout->addWidget(m_pGrid, 1, 1, 1, 1);
    setCaptionBarElementCount(1);
    setCaptionBarElementAlignment(Centered, 0);
    setStatusBarElementCount(1);
    setStatusBarVisible(true);
    setStatusBarElementAlignment(Qt::AlignLeft, 0);
    connect(m_pGrid, &SlGrGrid::valueChanged, this, &GleanixFormWofsMap::slotGridValueChanged);
}

GleanixFormWofsMap::~GleanixFormWofsMap() = default;

void GleanixFormWofsMap::setUpGrid()
{
    static const QStringList titles{QStringLiteral("TVX Axis"), QStringLiteral("Axis Index"),
                                    QStringLiteral("Axis Type"), QStringLiteral("Machine Axis")};
    m_pGrid->setFrame(false);
    m_pGrid->setShowGrid(true);
    m_pGrid->setSelectionMode(2);
    m_pGrid->setColumnDistance(1);
    m_pGrid->setRowDistance(1);
    m_pGrid->setContentsMargins(2, 2, 2, 2);
    m_pGrid->setLeftMargin(0);
    m_pGrid->verticalHeader()->setVisible(false);
    for (int nCol = 0; nCol < ColumnCount; ++nCol) {
        m_pGrid->horizontalHeader()->setLabel(nCol, titles.at(nCol), -1);
        m_pGrid->horizontalHeader()->setSectionAlignment(nCol, Centered, Centered);
        m_pGrid->setColumnAlignment(nCol, Centered, Centered);
        // Only the combo column takes input; the number and type cells follow it by code.
        m_pGrid->setColumnReadOnly(nCol, nCol != ChoiceColumn);
    }
}

void GleanixFormWofsMap::attachedToScreen(const QString &screenName)
{
    const CAppCfg &cfg = CAppCfg::instance();
    // Both the map and the choices must be loaded before fillGrid, which looks up each stored
    // number among the choices.
    cfg.GetWofsAxesMap(m_axisNumbers, m_axisNames);
    cfg.GetAxisList(m_axisChoices, m_axisChoiceNames, true);
    BeginModalVisit(this, propCaption);
    fillGrid();
    SlGfwDialogForm::attachedToScreen(screenName);
}

void GleanixFormWofsMap::detachedFromScreen(const QString &screenName)
{
    m_axisChoices.clear();
    m_axisChoiceNames.clear();
    m_axisNumbers.clear();
    m_axisNames.clear();
    clearRows();
    SlGfwDialogForm::detachedFromScreen(screenName);
}

void GleanixFormWofsMap::onFunction(const QString &name, const QString &args, bool &handled)
{
    const bool bOk = name == QLatin1String("doOK");
    if (bOk || name == QLatin1String("doCancel")) {
        // The outcome of the return decides here: if no modal return takes place, "doOK" and
        // "doCancel" go on to the base class below.
        handled = ReturnFromModalScreen(this, QVariant(bOk ? mapText() : QString()), propBackScreen);
    } else {
        // Every other function of this screen is swallowed: it must neither end the
        // screen nor navigate away from it.
        if (name == QLatin1String("mapDefault"))
            mapDefault();
        handled = true;
    }
    if (!handled)
        SlGfwDialogForm::onFunction(name, args, handled);
}

void GleanixFormWofsMap::slotGridValueChanged(int nRow, int nCol)
{
    // Only the combo column is acted on, so a change reported for the number or type cells, which
    // this slot writes itself, does nothing.
    if (!m_pGrid || nCol != ChoiceColumn || nRow < 0 || nRow >= m_pGrid->numRows())
        return;
    const auto *pCombo = dynamic_cast<SlGrComboGridItem *>(m_pGrid->item(nRow, ChoiceColumn));
    const int nPosition = pCombo ? pCombo->currentItem() : -1;
    // The combo position is used directly as an index into m_axisChoices, so the names in the
    // combo must stand in the same order as the choices. A row without a combo gives -1 and is
    // left alone.
    if (nPosition < 0 || nPosition >= m_axisChoices.size())
        return;
    const AxisInfoType &choice = m_axisChoices.at(nPosition);
    m_pGrid->setText(nRow, NumberColumn, QString::number(choice.index), true);
    m_pGrid->setText(nRow, TypeColumn, GetAxisTypeName(choice.type), true);
}

void GleanixFormWofsMap::fillGrid()
{
    if (!m_pGrid)
        return;
    clearRows();
    // The shorter of the two lists sets the number of rows, so neither is read past its end.
    for (int nAxis = 0; nAxis < m_axisNames.size() && nAxis < m_axisNumbers.size(); ++nAxis) {
        const int nRow = m_pGrid->numRows();
        m_pGrid->setNumRows(nRow + 1);
        const int nNumber = m_axisNumbers.at(nAxis);
        // With choices numbered 0 to 5 and a stored 7 this gives position 0: the combo and the
        // type show the first choice, while the number cell keeps 7.
        const int nPosition = choicePosition(nNumber);
        auto *pCombo = new SlGrComboGridItem(m_pGrid, m_axisChoiceNames, false);
        pCombo->setCurrentItem(nPosition);
        m_pGrid->setItem(nRow, ChoiceColumn, pCombo);
        m_pGrid->setText(nRow, AxisNameColumn, m_axisNames.at(nAxis), true);
        // The stored number stays as it is even when no machine axis has it, so that
        // confirming an untouched row keeps it.
        m_pGrid->setText(nRow, NumberColumn, QString::number(nNumber), true);
        // Position 0 is out of range when there are no choices at all, hence the check and the
        // type -1.
        const int nType = nPosition < m_axisChoices.size() ? m_axisChoices.at(nPosition).type : -1;
        m_pGrid->setText(nRow, TypeColumn, GetAxisTypeName(nType), true);
    }
    for (int nCol = 0; nCol < m_pGrid->numCols(); ++nCol)
        m_pGrid->adjustColumn(nCol);
}

void GleanixFormWofsMap::mapDefault()
{
    if (!m_pGrid)
        return;
    for (int nRow = 0; nRow < m_pGrid->numRows(); ++nRow) {
        const QString axisName = m_pGrid->text(nRow, AxisNameColumn);
        // A row whose name matches no choice keeps this 0 and so falls back to the first choice.
        // Case is ignored, so "X" also finds "x".
        int nPosition = 0;
        for (int nChoice = 0; nChoice < m_axisChoices.size(); ++nChoice) {
            if (m_axisChoices.at(nChoice).name.compare(axisName, Qt::CaseInsensitive) == 0) {
                nPosition = nChoice;
                break;
            }
        }
        showChoice(nRow, nPosition);
    }
}

// Writes the number and type cells itself, so they are right whether or not setting the combo from
// code reports a change. With no choice at the position the row gets number 0 and type -1.
void GleanixFormWofsMap::showChoice(int nRow, int nPosition)
{
    if (auto *pCombo = dynamic_cast<SlGrComboGridItem *>(m_pGrid->item(nRow, ChoiceColumn)))
        pCombo->setCurrentItem(nPosition);
    const bool bKnown = nPosition < m_axisChoices.size();
    m_pGrid->setText(nRow, NumberColumn, QString::number(bKnown ? m_axisChoices.at(nPosition).index : 0), true);
    m_pGrid->setText(nRow, TypeColumn, GetAxisTypeName(bKnown ? m_axisChoices.at(nPosition).type : -1), true);
}

int GleanixFormWofsMap::choicePosition(int nNumber) const
{
    for (int nChoice = 0; nChoice < m_axisChoices.size(); ++nChoice) {
        if (m_axisChoices.at(nChoice).index == nNumber)
            return nChoice;
    }
    // 0 stands both for a match on the first choice and for no match, so callers cannot tell an
    // unknown number from this result alone.
    return 0;
}

QString GleanixFormWofsMap::mapText() const
{
    QStringList numbers;
    // The rows are read from top to bottom, so a number's place in the text tells its axis. The
    // grid check sits in the loop condition, so a missing grid gives the empty text just as an
    // empty one does.
    for (int nRow = 0; m_pGrid && nRow < m_pGrid->numRows(); ++nRow)
        numbers.append(m_pGrid->text(nRow, NumberColumn).trimmed());
    return numbers.join(QLatin1Char('-'));
}

void GleanixFormWofsMap::clearRows()
{
    if (!m_pGrid)
        return;
    // Last row first, so the indexes of the rows still to go stay valid.
    for (int nRow = m_pGrid->numRows() - 1; nRow >= 0; --nRow)
        m_pGrid->removeRow(nRow);
}
