/*
 * Holds one softkey's place in its menu, fixed at construction, and its changeable text and
 * enabled state. signalChanged is emitted after the new value is stored, and only if it differs
 * from the old one.
 */
#include "SlGfwSoftkey.h"

SlGfwSoftkey::SlGfwSoftkey(const QString& menuName, int index, QObject* parent)
    : QObject(parent)
    , m_menuName(menuName)
    , m_index(index)
{
    // Menu name "Menu" and index 3 give the object name "Menu.3".
    setObjectName(QStringLiteral("%1.%2").arg(menuName).arg(index));
}

SlGfwSoftkey::~SlGfwSoftkey() = default;

QString SlGfwSoftkey::menuName() const
{
    return m_menuName;
}

int SlGfwSoftkey::index() const
{
    return m_index;
}

QString SlGfwSoftkey::text() const
{
    return m_text;
}

void SlGfwSoftkey::setText(const QString& text)
{
    if (text != m_text) {
        m_text = text;
        emit signalChanged();
    }
}

bool SlGfwSoftkey::isEnabled() const
{
    return m_enabled;
}

void SlGfwSoftkey::setEnabled(bool bEnabled)
{
    if (bEnabled != m_enabled) {
        m_enabled = bEnabled;
        emit signalChanged();
    }
}
