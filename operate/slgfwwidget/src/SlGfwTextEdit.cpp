/*
 * Behaves as QTextEdit, but recolours itself when its read-only state changes.
 */
#include "SlGfwTextEdit.h"

#include "SlGfwReadOnlyLook.h"

#include <QEvent>

SlGfwTextEdit::SlGfwTextEdit(QWidget* parent, const QString& name)
    : QTextEdit(parent)
{
    setObjectName(name);
}

SlGfwTextEdit::~SlGfwTextEdit() = default;

void SlGfwTextEdit::changeEvent(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::ReadOnlyChange) {
        SlGfwReadOnlyLook::apply(this, isReadOnly());
    }
    // The base class still has to handle each change event.
    QTextEdit::changeEvent(pEvent);
}
