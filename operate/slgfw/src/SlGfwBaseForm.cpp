#include "SlGfwBaseForm.h"

SlGfwBaseForm::SlGfwBaseForm(QWidget* parent, const QString& name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(name);
}

SlGfwBaseForm::~SlGfwBaseForm() = default;
