/*
 * Helpers around the host framework's dialogs and screens, each checking its pointers before use.
 * ShowMessageScreen packs a question into an argument text and opens the modal message screen with
 * it. ReturnFromModalScreen is the other end of such a call: it stores the result and switches
 * back. The encode and decode pair carries free text through the argument text unchanged.
 */
#include "ScreenHelpers.h"

#include <SlGfwDialogForm.h>
#include <SlGfwHmiDialog.h>
#include <SlGfwScreen.h>
#include <SlGfwSoftkey.h>

void SetSoftkeyEnabled(SlGfwHmiDialog *pDialog, const QString &screenName, unsigned int nIndex,
                       bool bEnabled, const QString &menuName)
{
    if (!pDialog)
        return;
    SlGfwScreen *pScreen = pDialog->screenRef(screenName);
    if (!pScreen)
        return;
    if (SlGfwSoftkey *pSoftkey = pScreen->menuSoftkey(menuName, int(nIndex), QString()))
        pSoftkey->setEnabled(bEnabled);
}

QString EncodePropertyValue(const QString &text)
{
    // Percent-encoding leaves plain ASCII, so Latin-1 loses nothing: "a b%" becomes "a%20b%25".
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

QString DecodePropertyValue(const QString &value)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value.toLatin1()));
}

bool ShowMessageScreen(SlGfwHmiDialog *pDialog, const QString &backScreen, const QString &message,
                       const QString &caption)
{
    if (!pDialog)
        return false;
    // One arg call with three texts fills all markers in a single pass; chained calls could take
    // the "%20" of an encoded blank for a marker.
    const QString args = QStringLiteral("-slgfwprop1 formMessage.propCaption=%1 "
                                        "-slgfwprop2 formMessage.propBackScreen=%2 "
                                        "-slgfwprop3 formMessage.propMessage=%3")
                             .arg(caption, backScreen, EncodePropertyValue(message));
    return pDialog->execModalScreen(QStringLiteral("screenMessage"), args).toString()
           == QLatin1String("OK");
}

bool ReturnFromModalScreen(SlGfwDialogForm *pForm, const QVariant &result, const QString &backScreen)
{
    SlGfwHmiDialog *pDialog = pForm ? pForm->dialog() : nullptr;
    SlGfwScreen *pScreen = pDialog ? pDialog->screenRef(pDialog->activeScreen()) : nullptr;
    if (!pScreen)
        return false;
    // The result belongs to the screen active now, so it is stored before the switch.
    pScreen->setModalResult(result);
    pDialog->switchToScreen(backScreen, QString());
    return true;
}

void BeginModalVisit(SlGfwDialogForm *pForm, const QString &caption)
{
    if (!pForm)
        return;
    pForm->setCaptionBarElementText(caption, 0);
    pForm->setStatusBarElementText(QString(), 0);
}
