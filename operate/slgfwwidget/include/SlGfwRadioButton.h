#pragma once

#include "SlGfwWidgetGlobal.h"

#include <QRadioButton>

// A radio button of the HMI widget set with QRadioButton's semantics; the caller
// groups buttons in an exclusive QButtonGroup.
class SLGFWWIDGET_EXPORT SlGfwRadioButton : public QRadioButton
{
    Q_OBJECT

public:
    explicit SlGfwRadioButton(QWidget* parent = nullptr, const QString& name = QString());
    explicit SlGfwRadioButton(const QString& text, QWidget* parent = nullptr, const QString& name = QString());
    ~SlGfwRadioButton() override;
};
