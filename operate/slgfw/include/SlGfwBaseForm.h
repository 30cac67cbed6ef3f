#pragma once

#include "SlGfwGlobal.h"

#include <QWidget>

// Common base of the framework's forms: a widget known by its object name.
class SLGFW_EXPORT SlGfwBaseForm : public QWidget
{
    Q_OBJECT

public:
    explicit SlGfwBaseForm(QWidget* parent = nullptr, const QString& name = QString(),
                           Qt::WindowFlags flags = Qt::WindowFlags());
    ~SlGfwBaseForm() override;
};
