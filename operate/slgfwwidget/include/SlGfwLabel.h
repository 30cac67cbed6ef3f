#pragma once

#include "SlGfwWidgetGlobal.h"

#include <QLabel>

// A plain text label of the HMI widget set (setText, setAlignment, setWordWrap are
// QLabel's).
class SLGFWWIDGET_EXPORT SlGfwLabel : public QLabel
{
    Q_OBJECT

public:
    explicit SlGfwLabel(QWidget* parent = nullptr, const QString& name = QString(),
                        Qt::WindowFlags flags = Qt::WindowFlags());
    explicit SlGfwLabel(const QString& text, QWidget* parent = nullptr, const QString& name = QString(),
                        Qt::WindowFlags flags = Qt::WindowFlags());
    ~SlGfwLabel() override;
};
