/*
 * Stands between one plug-in dialog and whatever displays or operates it. create builds the dialog
 * and a runtime around it, start shows the first screen and shutdown takes both down again. The
 * queries keep no cached state: they ask the runtime each time, and where the area matters they
 * give fixed answers while the dialog's own area is not in front. Changes of screen, area,
 * softkeys and bars all end in signalChanged, which tells listeners to query again.
 */
#include "HostShell.h"

#include "GfwDialogRuntime.h"
#include "SlGfwDialogForm.h"
#include "SlGfwDialogFormPlugin.h"
#include "SlGfwGuiComponentPlugin.h"
#include "SlGfwHmiDialog.h"
#include "SlGfwScreen.h"
#include "SlGfwSoftkey.h"

#include <QJsonArray>

namespace {

// The machine area has one softkey of its own: back to the dialog's area.
constexpr int MachineBackIndex = 8;

bool isMachineBackSoftkey(const QString& menuName, int nIndex)
{
    return menuName == QLatin1String(SlGfwScreen::MenuHorizontal) && nIndex == MachineBackIndex;
}

} // namespace

CHostShell::CHostShell(SlGfwGuiComponentPlugin* pComponents, SlGfwDialogFormPlugin* pForms,
                       const CGfwDialogConfig& config, QObject* parent)
    : QObject(parent)
    , m_pComponents(pComponents)
    , m_pForms(pForms)
    , m_config(config)
{
}

CHostShell::~CHostShell()
{
    shutdown();
}

bool CHostShell::create(QString& errInfo)
{
    QObject* pObject = m_pComponents->createGuiComponent(m_config.dialogName(), nullptr, m_config.dialogName());
    m_pDialog = qobject_cast<SlGfwHmiDialog*>(pObject);
    // The cast gives null both when the plug-in returned nothing and when it returned an object of
    // another type. In the second case nobody else takes the object, so it is deleted here.
    if (m_pDialog == nullptr) {
        delete pObject;
        errInfo = QStringLiteral("the plug-in does not create the dialog %1").arg(m_config.dialogName());
        return false;
    }
    // The runtime gets its forms through this callback into createForm. The callback captures the
    // shell, which is valid because shutdown deletes the runtime before the shell is gone.
    m_pRuntime = new CGfwDialogRuntime(
        m_pDialog, m_config,
        [this](const QString& formClass, const QString& formName) { return createForm(formClass, formName); }, this);
    // Connected here, before start can run, so that the forms and changes it brings about are
    // already followed.
    connect(m_pRuntime, &CGfwDialogRuntime::signalFormCreated, this, &CHostShell::slotFormCreated);
    connect(m_pRuntime, &CGfwDialogRuntime::signalActiveScreenChanged, this, &CHostShell::signalChanged);
    connect(m_pRuntime, &CGfwDialogRuntime::signalAreaChanged, this, &CHostShell::signalChanged);
    // The softkeys of all declared screens are connected, not just those of the active one, so a
    // screen that comes to the front later needs no new connections. The runtime must have a
    // screen for each declaration, as the pointer is used directly.
    for (const CGfwScreenDecl& decl : m_config.screens()) {
        const SlGfwScreen* pScreen = m_pRuntime->screen(decl.name);
        for (const QString& menuName : SlGfwScreen::menuNames()) {
            for (SlGfwSoftkey* pSoftkey : pScreen->menuSoftkeys(menuName)) {
                connect(pSoftkey, &SlGfwSoftkey::signalChanged, this, &CHostShell::signalChanged);
            }
        }
    }
    return true;
}

void CHostShell::start()
{
    if (m_pRuntime != nullptr) {
        m_pRuntime->start();
    }
}

void CHostShell::shutdown()
{
    // The order matters: the runtime shuts down while the dialog still exists, and the dialog's
    // destructor, which is plug-in code, runs while the runtime object still exists. Both pointers
    // are then cleared, so the call from the destructor after an explicit shutdown does nothing.
    if (m_pRuntime != nullptr) {
        m_pRuntime->shutdown();
    }
    delete m_pDialog;
    m_pDialog = nullptr;
    delete m_pRuntime;
    m_pRuntime = nullptr;
}

SlGfwHmiDialog* CHostShell::dialog() const
{
    return m_pDialog;
}

SlGfwDialogForm* CHostShell::activeForm() const
{
    return m_pRuntime != nullptr ? m_pRuntime->activeForm() : nullptr;
}

QString CHostShell::area() const
{
    return m_pRuntime != nullptr ? m_pRuntime->area() : QString();
}

bool CHostShell::isDialogAreaShown() const
{
    // Without a runtime area() is empty, which differs from any non-empty configured area.
    // softkeyText and isSoftkeyEnabled rely on this false result, since they use m_pRuntime
    // unchecked afterwards.
    return area() == m_config.area();
}

QStringList CHostShell::captionTexts() const
{
    if (!isDialogAreaShown()) {
        return {QStringLiteral("Machine")};
    }
    const SlGfwDialogForm* pForm = activeForm();
    return pForm != nullptr ? pForm->captionBar().texts() : QStringList();
}

bool CHostShell::isCaptionBarVisible() const
{
    if (!isDialogAreaShown()) {
        return true;
    }
    const SlGfwDialogForm* pForm = activeForm();
    return pForm != nullptr && pForm->captionBar().isVisible();
}

QStringList CHostShell::statusTexts() const
{
    const SlGfwDialogForm* pForm = activeForm();
    return isDialogAreaShown() && pForm != nullptr ? pForm->statusBar().texts() : QStringList();
}

bool CHostShell::isStatusBarVisible() const
{
    const SlGfwDialogForm* pForm = activeForm();
    return isDialogAreaShown() && pForm != nullptr && pForm->statusBar().isVisible();
}

QString CHostShell::softkeyText(const QString& menuName, int nIndex) const
{
    if (!isDialogAreaShown()) {
        // The way back carries the name of the area it leads to; the other positions stay empty.
        return isMachineBackSoftkey(menuName, nIndex) ? m_config.area() : QString();
    }
    const SlGfwScreen* pScreen = m_pRuntime->screen(m_pRuntime->activeScreen());
    const SlGfwSoftkey* pSoftkey = pScreen != nullptr ? pScreen->menuSoftkey(menuName, nIndex) : nullptr;
    return pSoftkey != nullptr ? pSoftkey->text() : QString();
}

bool CHostShell::isSoftkeyEnabled(const QString& menuName, int nIndex) const
{
    if (!isDialogAreaShown()) {
        // True even for positions without a text. CHostWindow therefore also requires a text
        // before it enables a button.
        return true;
    }
    const SlGfwScreen* pScreen = m_pRuntime->screen(m_pRuntime->activeScreen());
    const SlGfwSoftkey* pSoftkey = pScreen != nullptr ? pScreen->menuSoftkey(menuName, nIndex) : nullptr;
    return pSoftkey != nullptr && pSoftkey->isEnabled();
}

bool CHostShell::canPressSoftkey(const QString& menuName, int nIndex, QString& errInfo) const
{
    // Passing this check also tells pressSoftkey that a runtime, and with it a dialog, exists.
    if (m_pRuntime == nullptr) {
        errInfo = QStringLiteral("no dialog");
        return false;
    }
    if (isDialogAreaShown()) {
        return m_pRuntime->canPressSoftkey(menuName, nIndex, errInfo);
    }
    if (!isMachineBackSoftkey(menuName, nIndex)) {
        errInfo = QStringLiteral("softkey %1 %2 of the machine area has no function").arg(menuName).arg(nIndex);
        return false;
    }
    return true;
}

bool CHostShell::canSwitchToScreen(const QString& screenName, QString& errInfo) const
{
    // An open modal screen blocks every target, and the message names the last one in the
    // runtime's list.
    const QStringList modal = m_pRuntime != nullptr ? m_pRuntime->modalScreens() : QStringList();
    if (!modal.isEmpty()) {
        errInfo = QStringLiteral("%1 waits for the operator's answer; answer it with its softkeys first").arg(modal.last());
        return false;
    }
    // A name missing from the configuration is not refused here, because this check is only about
    // modal screens.
    const CGfwScreenDecl* pDecl = m_config.findScreen(screenName);
    if (pDecl != nullptr && pDecl->modal) {
        errInfo = QStringLiteral("%1 is a modal screen; only the plug-in opens it").arg(screenName);
        return false;
    }
    return true;
}

bool CHostShell::pressSoftkey(const QString& menuName, int nIndex)
{
    QString errInfo;
    if (!canPressSoftkey(menuName, nIndex, errInfo)) {
        return false;
    }
    if (isDialogAreaShown()) {
        return m_pRuntime->pressSoftkey(menuName, nIndex);
    }
    // canPressSoftkey has let only the way back through at this point, so menuName and nIndex need
    // no further test.
    m_pDialog->switchToArea(m_config.area(), m_config.dialogName());
    return true;
}

bool CHostShell::isSettled() const
{
    // Without a runtime there is no modal call to wait for, so the shell counts as settled after
    // shutdown too.
    return m_pRuntime == nullptr || !m_pRuntime->isModalCallReturning();
}

QJsonObject CHostShell::state() const
{
    // Built from the same queries the window uses, so the state reported and the state displayed
    // follow the same rules. Softkey indexes start at 1.
    QJsonObject softkeys;
    for (const QString& menuName : SlGfwScreen::menuNames()) {
        QJsonArray menu;
        for (int nIndex = 1; nIndex <= SlGfwScreen::SoftkeyCount; ++nIndex) {
            menu.append(QJsonObject{{QStringLiteral("index"), nIndex},
                                    {QStringLiteral("text"), softkeyText(menuName, nIndex)},
                                    {QStringLiteral("enabled"), isSoftkeyEnabled(menuName, nIndex)}});
        }
        softkeys.insert(menuName, menu);
    }
    const SlGfwDialogForm* pForm = activeForm();
    return QJsonObject{
        {QStringLiteral("dialog"), m_config.dialogName()},
        {QStringLiteral("area"), area()},
        {QStringLiteral("screen"), m_pRuntime != nullptr ? m_pRuntime->activeScreen() : QString()},
        {QStringLiteral("form"), pForm != nullptr ? pForm->objectName() : QString()},
        {QStringLiteral("modalScreens"),
         QJsonArray::fromStringList(m_pRuntime != nullptr ? m_pRuntime->modalScreens() : QStringList())},
        {QStringLiteral("caption"), barState(captionTexts(), isCaptionBarVisible())},
        {QStringLiteral("status"), barState(statusTexts(), isStatusBarVisible())},
        {QStringLiteral("softkeys"), softkeys},
    };
}

SlGfwDialogForm* CHostShell::createForm(const QString& formClass, const QString& formName)
{
    // The form is made without a parent; a listener to signalFormCreated, such as the window, can
    // place it. Null is returned for a missing forms plug-in, for a class it does not create and
    // for a widget that is not an SlGfwDialogForm, which is deleted first.
    QWidget* pWidget = m_pForms != nullptr ? m_pForms->createDialogForm(formClass, nullptr, formName) : nullptr;
    auto* pForm = qobject_cast<SlGfwDialogForm*>(pWidget);
    if (pForm == nullptr) {
        delete pWidget;
    }
    return pForm;
}

void CHostShell::slotFormCreated(SlGfwDialogForm* pForm)
{
    // Connected before the form is announced, so that a bar change caused by a listener taking it
    // in is passed on as well.
    connect(pForm, &SlGfwDialogForm::signalBarsChanged, this, &CHostShell::signalChanged);
    emit signalFormCreated(pForm);
}

QJsonObject CHostShell::barState(const QStringList& texts, bool bVisible) const
{
    return QJsonObject{{QStringLiteral("visible"), bVisible}, {QStringLiteral("texts"), QJsonArray::fromStringList(texts)}};
}
