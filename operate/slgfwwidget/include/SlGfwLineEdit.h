#pragma once

#include "SlGfwWidgetGlobal.h"

#include <QLineEdit>
#include <QVariant>

// A one-line input field of the HMI widget set. displayText() is what the field
// shows, including an entry the operator has typed but not yet confirmed.
// textChanged(text, widget) follows every change of the shown text, by the operator
// or by setValue, and names the field so that one slot can serve many fields. A
// read-only field looks read-only, as on an operator panel.
class SLGFWWIDGET_EXPORT SlGfwLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit SlGfwLineEdit(QWidget* parent = nullptr, const QString& name = QString());
    explicit SlGfwLineEdit(const QString& text, QWidget* parent = nullptr, const QString& name = QString());
    ~SlGfwLineEdit() override;

    // Shows the value as text (numbers in their shortest form); an invalid variant
    // empties the field.
    void setValue(const QVariant& value);

signals:
    void textChanged(const QString& text, QWidget* pWidget);

protected:
    void changeEvent(QEvent* pEvent) override;

private:
    void connectTextChanged();
};
