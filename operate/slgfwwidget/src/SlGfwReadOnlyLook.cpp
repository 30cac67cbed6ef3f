#include "SlGfwReadOnlyLook.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

void SlGfwReadOnlyLook::apply(QWidget* pField, bool bReadOnly)
{
    QPalette palette = pField->palette();
    // The panel's background is the field's inherited Window colour; an editable field
    // gets the standard input background back.
    palette.setBrush(QPalette::Base, bReadOnly ? palette.brush(QPalette::Window)
                                               : QApplication::palette(pField).brush(QPalette::Base));
    pField->setPalette(palette);
}
