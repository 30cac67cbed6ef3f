/*
 * Stores the text and alignment of each numbered element and the bar's visible flag. Access by
 * index is range-checked, and the setters' bool result is the only sign of a rejected index, since
 * nothing here logs or signals.
 */
#include "SlGfwElementBar.h"

bool SlGfwElementBar::isVisible() const
{
    return m_visible;
}

void SlGfwElementBar::setVisible(bool bVisible)
{
    m_visible = bVisible;
}

int SlGfwElementBar::elementCount() const
{
    return m_elements.size();
}

void SlGfwElementBar::setElementCount(int nCount)
{
    // Growing from 1 to 3 keeps element 0 and adds two default ones. Shrinking drops the elements
    // at the end, and growing again does not bring their texts back.
    m_elements.resize(qMax(0, nCount));
}

bool SlGfwElementBar::setElementText(const QString& text, int nIndex)
{
    if (nIndex < 0 || nIndex >= m_elements.size()) {
        return false;
    }
    m_elements[nIndex].text = text;
    return true;
}

QString SlGfwElementBar::elementText(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_elements.size() ? m_elements.at(nIndex).text : QString();
}

bool SlGfwElementBar::setElementAlignment(Qt::Alignment alignment, int nIndex)
{
    if (nIndex < 0 || nIndex >= m_elements.size()) {
        return false;
    }
    m_elements[nIndex].alignment = alignment;
    return true;
}

Qt::Alignment SlGfwElementBar::elementAlignment(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_elements.size() ? m_elements.at(nIndex).alignment : Qt::Alignment();
}

QStringList SlGfwElementBar::texts() const
{
    QStringList texts;
    for (const Element& element : m_elements) {
        texts.append(element.text);
    }
    return texts;
}
