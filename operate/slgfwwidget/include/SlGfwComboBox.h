#pragma once

#include "SlGfwWidgetGlobal.h"

#include <QComboBox>

// A selection field of the HMI widget set with QComboBox's semantics: findText
// returns -1 when no entry matches. valueChanged(widget) follows every change of the
// current text, by the operator or by the program, and names the field.
class SLGFWWIDGET_EXPORT SlGfwComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit SlGfwComboBox(QWidget* parent = nullptr, const QString& name = QString());
    ~SlGfwComboBox() override;

    // Alignment of the text in the edit field; kept for an edit field created later
    // by setEditable(true).
    void setAlignmentOfLineEdit(Qt::Alignment alignment);
    Qt::Alignment alignmentOfLineEdit() const;
    // Alignment of the entries in the open list, also of entries inserted later.
    void setListAlignment(Qt::Alignment alignment);
    Qt::Alignment listAlignment() const;
    // QComboBox::InsertPolicy by number (0: the operator's entries are not inserted).
    void setInsertPolicy(int nPolicy);
    void setEditable(bool bEditable);

signals:
    void valueChanged(QWidget* pWidget);

private:
    void alignEntries(int nFirst, int nLast);

    Qt::Alignment m_lineEditAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment m_listAlignment = Qt::AlignLeft | Qt::AlignVCenter;
};
