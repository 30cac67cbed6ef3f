#pragma once

class QWidget;

// How the HMI shows a field the operator cannot change: on the panel's own background
// instead of the white of an input field, so that it reads as a value shown and not as
// an input waiting for one (find-sphere results, paths Gleanix derives itself).
class SlGfwReadOnlyLook final
{
public:
    static void apply(QWidget* pField, bool bReadOnly);
};
