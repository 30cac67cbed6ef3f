#pragma once

#include <QString>
#include <QVariant>

class SlGfwDialogForm;
class SlGfwHmiDialog;

// Enables or disables softkey nIndex of the named menu on a screen of the
// dialog; does nothing when the dialog, the screen or the softkey is missing.
void SetSoftkeyEnabled(SlGfwHmiDialog *pDialog, const QString &screenName, unsigned int nIndex,
                       bool bEnabled, const QString &menuName);

// A text from outside the plug-in (a client's message, a part program's dialog texts, a
// file name inside a question) as the value of a "-slgfwpropN form.prop=value" argument.
// The framework splits an argument text at every " -slgfwpropN " and drops its last blank,
// and has no quoting: such a text could end its item early and set other properties. The
// value goes percent-encoded (UTF-8), which leaves no blank in it; the form that receives
// it decodes it with DecodePropertyValue.
QString EncodePropertyValue(const QString &text);
QString DecodePropertyValue(const QString &value);

// Asks a yes/no question on the modal message screen; true when the operator
// confirmed it. backScreen is the screen the message returns to. The message is shown
// exactly as given.
bool ShowMessageScreen(SlGfwHmiDialog *pDialog, const QString &backScreen, const QString &message,
                       const QString &caption);

// Ends a modal form's screen: stores the result for the pending modal call and
// returns to backScreen. False, with nothing done, when the form is not placed
// in a dialog or the active screen has no screen object.
bool ReturnFromModalScreen(SlGfwDialogForm *pForm, const QVariant &result, const QString &backScreen);

// Starts a visit of a modal form: the caption from its property, and no status text
// left over from an earlier visit (the form's own steps write the new one).
void BeginModalVisit(SlGfwDialogForm *pForm, const QString &caption);
