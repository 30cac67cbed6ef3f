#include "SlGfwTextEdit.h"

SlGfwTextEdit::SlGfwTextEdit(QWidget* parent, const QString& name)
    : QTextEdit(parent)
{
    setObjectName(name);
}

SlGfwTextEdit::~SlGfwTextEdit() = default;
