/*
 * Models a cell that offers a list of entries: the cell holds the chosen index and shows its text,
 * while a combo box laid over it does the selecting. SlGrGrid::setItem asks createEditor for that
 * box when the cell is placed. An operator's pick runs through choose into setCurrentItem, which
 * keeps index, cell text and box in step.
 */
#include "SlGrComboGridItem.h"

#include <QComboBox>
#include <QSignalBlocker>

SlGrComboGridItem::SlGrComboGridItem(SlGrGrid* /*pGrid*/, const QStringList& entries, bool bEditable)
    : SlGrGridItem(QString(), ComboType)
    , m_entries(entries)
    , m_editable(bEditable)
{
    setCurrentItem(0);
}

// The selection field may outlive the cell for a moment (the view deletes it later);
// it must not reach the cell any more.
SlGrComboGridItem::~SlGrComboGridItem()
{
    if (!m_pEditor.isNull()) {
        QObject::disconnect(m_pEditor, nullptr, nullptr, nullptr);
    }
}

QTableWidgetItem* SlGrComboGridItem::clone() const
{
    // The copy gets entries and selection but no selection field; it receives one when it is
    // placed in a grid.
    auto* pCopy = new SlGrComboGridItem(nullptr, m_entries, m_editable);
    pCopy->setCurrentItem(m_current);
    return pCopy;
}

QStringList SlGrComboGridItem::entries() const
{
    return m_entries;
}

bool SlGrComboGridItem::isEditable() const
{
    return m_editable;
}

int SlGrComboGridItem::currentItem() const
{
    return m_current;
}

void SlGrComboGridItem::setCurrentItem(int nIndex)
{
    // An index outside the list changes nothing; with an empty list even 0 is refused.
    if (nIndex < 0 || nIndex >= m_entries.size()) {
        return;
    }
    m_current = nIndex;
    setText(m_entries.at(nIndex));
    if (!m_pEditor.isNull()) {
        const QSignalBlocker blocker(m_pEditor.data());
        m_pEditor->setCurrentIndex(nIndex);
    }
}

QComboBox* SlGrComboGridItem::createEditor()
{
    auto* pEditor = new QComboBox;
    pEditor->addItems(m_entries);
    pEditor->setEditable(m_editable);
    pEditor->setCurrentIndex(m_current);
    pEditor->setFrame(false);
    // QComboBox emits activated only for the operator's picks, also when the same entry is picked
    // again; choose therefore compares the indexes before it reports a change.
    QObject::connect(pEditor, QOverload<int>::of(&QComboBox::activated), pEditor,
                     [this](int nIndex) { choose(nIndex); });
    m_pEditor = pEditor;
    return pEditor;
}

void SlGrComboGridItem::setEditorEnabled(bool bEnabled)
{
    if (!m_pEditor.isNull()) {
        m_pEditor->setEnabled(bEnabled);
    }
}

void SlGrComboGridItem::choose(int nIndex)
{
    const int nPrevious = m_current;
    setCurrentItem(nIndex);
    if (m_current != nPrevious) {
        notifyOperatorChange();
    }
}
