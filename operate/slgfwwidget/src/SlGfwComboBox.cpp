/*
 * Adds to QComboBox remembered alignments for edit field and list, and a change signal that
 * carries the widget.
 */
#include "SlGfwComboBox.h"

#include <QAbstractItemModel>
#include <QLineEdit>

SlGfwComboBox::SlGfwComboBox(QWidget* parent, const QString& name)
    : QComboBox(parent)
{
    setObjectName(name);
    connect(this, &QComboBox::currentTextChanged, this, [this]() { emit valueChanged(this); });
    // New rows arrive without an alignment, so each inserted range gets the current one.
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int nFirst, int nLast) { alignEntries(nFirst, nLast); });
}

SlGfwComboBox::~SlGfwComboBox() = default;

void SlGfwComboBox::setAlignmentOfLineEdit(Qt::Alignment alignment)
{
    m_lineEditAlignment = alignment;
    if (lineEdit() != nullptr) {
        lineEdit()->setAlignment(alignment);
    }
}

Qt::Alignment SlGfwComboBox::alignmentOfLineEdit() const
{
    return m_lineEditAlignment;
}

void SlGfwComboBox::setListAlignment(Qt::Alignment alignment)
{
    m_listAlignment = alignment;
    // An empty box gives the range 0 to -1, for which the loop in alignEntries does not run.
    alignEntries(0, count() - 1);
}

Qt::Alignment SlGfwComboBox::listAlignment() const
{
    return m_listAlignment;
}

void SlGfwComboBox::setInsertPolicy(int nPolicy)
{
    // The number is cast without a range check, so it must be a valid InsertPolicy value.
    QComboBox::setInsertPolicy(static_cast<QComboBox::InsertPolicy>(nPolicy));
}

void SlGfwComboBox::setEditable(bool bEditable)
{
    QComboBox::setEditable(bEditable);
    // Switching to editable creates a new line edit with Qt's default alignment; a box that is not
    // editable has none.
    if (lineEdit() != nullptr) {
        lineEdit()->setAlignment(m_lineEditAlignment);
    }
}

void SlGfwComboBox::alignEntries(int nFirst, int nLast)
{
    // nLast is included, as in rowsInserted.
    for (int nIndex = nFirst; nIndex <= nLast; ++nIndex) {
        setItemData(nIndex, static_cast<int>(m_listAlignment), Qt::TextAlignmentRole);
    }
}
