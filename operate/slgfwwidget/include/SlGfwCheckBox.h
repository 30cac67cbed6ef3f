#pragma once

#include "SlGfwWidgetGlobal.h"

#include <QCheckBox>

// A check box of the HMI widget set with QCheckBox's semantics (isChecked,
// setChecked, stateChanged, toggled).
class SLGFWWIDGET_EXPORT SlGfwCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit SlGfwCheckBox(QWidget* parent = nullptr, const QString& name = QString());
    explicit SlGfwCheckBox(const QString& text, QWidget* parent = nullptr, const QString& name = QString());
    ~SlGfwCheckBox() override;
};
