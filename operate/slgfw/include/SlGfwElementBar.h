#pragma once

#include "SlGfwGlobal.h"

#include <QString>
#include <QStringList>
#include <QVector>

// A bar of numbered text elements (a form's caption bar or status bar).
class SLGFW_EXPORT SlGfwElementBar
{
public:
    bool isVisible() const;
    void setVisible(bool bVisible);

    int elementCount() const;
    // Grows or shrinks the element list; new elements are empty and left-aligned.
    void setElementCount(int nCount);

    // Index outside 0 .. count-1: the set operations do nothing and return false,
    // the get operations answer an empty text and no alignment.
    bool setElementText(const QString& text, int nIndex);
    QString elementText(int nIndex) const;
    bool setElementAlignment(Qt::Alignment alignment, int nIndex);
    Qt::Alignment elementAlignment(int nIndex) const;

    QStringList texts() const;

private:
    struct Element {
        QString text;
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    bool m_visible = true;
    QVector<Element> m_elements = QVector<Element>(1);
};
