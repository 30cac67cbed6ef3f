#pragma once

#include "SlGfwGlobal.h"

#include <QObject>
#include <QString>
#include <QVariant>

class CGfwDialogRuntime;
class SlGfwDialogForm;
class SlGfwScreen;

// An HMI dialog: a set of screens, each showing one form, of which one is active.
// The host shell declares the screens and creates the forms; the dialog itself only
// switches between them and tells derived classes what happens through the virtuals.
// Before the host has set the dialog up (and after it has shut it down) the
// operations find nothing and change nothing.
class SLGFW_EXPORT SlGfwHmiDialog : public QObject
{
    Q_OBJECT

public:
    // Result codes of the switch operations.
    static constexpr long NoError = 0;
    static constexpr long ErrNotSetUp = -1;
    static constexpr long ErrUnknownScreen = -2;
    static constexpr long ErrNoForm = -3;
    static constexpr long ErrRefused = -4;
    static constexpr long ErrBusy = -5;
    static constexpr long ErrBadArgs = -6;

    explicit SlGfwHmiDialog(QObject* parent = nullptr, const QString& name = QString());
    ~SlGfwHmiDialog() override;

    // The form of that object name if it has been created, or null. Every non-null
    // result is handed back with releaseFormRef.
    SlGfwDialogForm* formRef(const QString& formName);
    void releaseFormRef(const QString& formName);

    // Name of the screen shown now; empty when none.
    QString activeScreen() const;
    // The screen object of a declared screen, or null.
    SlGfwScreen* screenRef(const QString& screenName) const;

    // Shows the screen: the old form is detached, the new one created when first
    // needed and attached. args may carry property items as execModalScreen does.
    // Refused (ErrBusy) while the dialog is attaching or detaching a form.
    long switchToScreen(const QString& screenName, const QString& args = QString());
    // Asks onSwitchToArea, then brings the area (this dialog's own area, or another
    // one of the HMI) to the front.
    long switchToArea(const QString& area, const QString& dialog = QString(), const QString& args = QString(),
                      bool bFlag = false);
    // Sets the property items of args ("-slgfwprop1 form.prop=value -slgfwprop2 ..."),
    // shows the screen and waits in a nested event loop until the screen's form has
    // called setModalResult and the dialog has switched away from the screen; returns
    // the stored value (invalid when the wait ends early, for example at shut-down).
    QVariant execModalScreen(const QString& screenName, const QString& args = QString());

    // The host's notifications. The base versions leave everything as it is.
    virtual void onSwitchToArea(const QString& area, const QString& dialog, QString& args, bool& allowed);
    virtual void onShowForm(const QString& formName, const QString& screenName);
    virtual void onShowMenu(const QString& menuName, const QString& formName);
    virtual void onHideMenu(const QString& menuName, const QString& formName);

private:
    friend class CGfwDialogRuntime;

    CGfwDialogRuntime* m_pRuntime = nullptr;
};
