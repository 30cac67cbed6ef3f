#pragma once

#include "SlGfwWidgetGlobal.h"

#include <QTreeView>

// A tree over an item model, with QTreeView's semantics.
class SLGFWWIDGET_EXPORT SlGfwTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit SlGfwTreeView(QWidget* parent = nullptr, const QString& name = QString());
    ~SlGfwTreeView() override;
};
