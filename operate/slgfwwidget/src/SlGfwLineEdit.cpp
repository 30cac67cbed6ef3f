/*
 * Adds to QLineEdit a change signal that names the field, and colours that follow the read-only
 * state.
 */
#include "SlGfwLineEdit.h"

#include "SlGfwReadOnlyLook.h"

#include <QEvent>

SlGfwLineEdit::SlGfwLineEdit(QWidget* parent, const QString& name)
    : QLineEdit(parent)
{
    setObjectName(name);
    connectTextChanged();
}

SlGfwLineEdit::SlGfwLineEdit(const QString& text, QWidget* parent, const QString& name)
    : QLineEdit(text, parent)
{
    setObjectName(name);
    // Connected after the base class has taken the initial text, which is therefore not reported.
    connectTextChanged();
}

SlGfwLineEdit::~SlGfwLineEdit() = default;

void SlGfwLineEdit::setValue(const QVariant& value)
{
    setText(value.isValid() ? value.toString() : QString());
}

void SlGfwLineEdit::changeEvent(QEvent* pEvent)
{
    // Qt sends this event when setReadOnly changes the state, so callers need no extra call.
    if (pEvent->type() == QEvent::ReadOnlyChange) {
        SlGfwReadOnlyLook::apply(this, isReadOnly());
    }
    QLineEdit::changeEvent(pEvent);
}

void SlGfwLineEdit::connectTextChanged()
{
    // Naming QLineEdit's signal picks the one-argument version, so emitting the two-argument one
    // does not trigger this lambda again.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { emit textChanged(text, this); });
}
