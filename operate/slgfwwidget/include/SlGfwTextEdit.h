#pragma once

#include "SlGfwWidgetGlobal.h"

#include <QTextEdit>

// A multi-line text editor of the HMI widget set, with QTextEdit's semantics.
class SLGFWWIDGET_EXPORT SlGfwTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit SlGfwTextEdit(QWidget* parent = nullptr, const QString& name = QString());
    ~SlGfwTextEdit() override;
};
