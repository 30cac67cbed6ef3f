/*
 * Converts between C text, QString and the UTF-8 inside; a null pointer becomes empty text.
 */
#include "SlString.h"

SlString::SlString(const char* text) : m_text(text ? text : "")
{
}

SlString::SlString(const QString& text) : m_text(text.toStdString())
{
}

QString SlString::toQString() const
{
    return QString::fromStdString(m_text);
}
