#pragma once

#include "SlGfwWidgetGlobal.h"

#include <QTextEdit>

// A multi-line text editor of the HMI widget set, with QTextEdit's semantics; read-only,
// it looks read-only, as on an operator panel.
class SLGFWWIDGET_EXPORT SlGfwTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit SlGfwTextEdit(QWidget* parent = nullptr, const QString& name = QString());
    ~SlGfwTextEdit() override;

protected:
    void changeEvent(QEvent* pEvent) override;
};
