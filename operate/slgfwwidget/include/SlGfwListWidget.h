#pragma once

#include "SlGfwWidgetGlobal.h"

#include <QListWidget>

// A list of text rows of the HMI widget set, with QListWidget's semantics:
// takeItem hands the item to the caller, who deletes it.
class SLGFWWIDGET_EXPORT SlGfwListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit SlGfwListWidget(QWidget* parent = nullptr, const QString& name = QString());
    ~SlGfwListWidget() override;
};
