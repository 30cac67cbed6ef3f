/*
 * Drives one dialog by way of switchToScreen, the path that start, softkey navigation and modal
 * calls share. It finds the declaration, obtains the form, applies argument properties and only
 * then leaves the old screen and enters the new one. m_activeScreen tells which screen that is,
 * and m_switching bars a second switch while forms and dialog hooks run. Modal calls wait in
 * nested event loops listed in m_modalCalls, which are checked again after each switch and each
 * modal result. Once m_shutDown is set, switches and modal calls are refused.
 */
#include "GfwDialogRuntime.h"

#include "SlGfwDialogForm.h"
#include "SlGfwHmiDialog.h"
#include "SlGfwScreen.h"
#include "SlGfwSoftkey.h"

#include <QDebug>
#include <QEventLoop>

namespace {

void warn(const QString& message)
{
    // Without noquote, QDebug would put the QString in quotes and escape its special characters.
    qWarning().noquote() << message;
}

} // namespace

CGfwDialogRuntime::CGfwDialogRuntime(SlGfwHmiDialog* pDialog, const CGfwDialogConfig& config,
                                     FormFactory formFactory, QObject* parent)
    : QObject(parent)
    , m_pDialog(pDialog)
    , m_config(config)
    , m_formFactory(std::move(formFactory))
    , m_area(config.area())
{
    // Screens are all built here, whereas forms wait for ensureForm, so later code can rely on a
    // screen object for each declaration.
    for (const CGfwScreenDecl& decl : m_config.screens()) {
        auto* pScreen = new SlGfwScreen(decl.name, this);
        for (const CGfwSoftkeyDecl& softkey : decl.softkeys) {
            pScreen->menuSoftkey(softkey.menuName, softkey.index)->setText(softkey.text);
        }
        // A result may also be set after its screen has been left; no switch follows then, so this
        // signal has to wake the waiting call.
        connect(pScreen, &SlGfwScreen::signalModalResultSet, this, &CGfwDialogRuntime::updateModalCalls);
        m_screens.insert(decl.name, pScreen);
    }
    if (m_pDialog == nullptr) {
        warn(QStringLiteral("dialog runtime without a dialog"));
        m_shutDown = true;
        return;
    }
    // The earlier runtime must shut down while the dialog still points to it: shutdown takes that
    // pointer as the sign that the dialog is alive, and would otherwise skip detaching its active
    // form.
    if (m_pDialog->m_pRuntime != nullptr) {
        m_pDialog->m_pRuntime->shutdown();
    }
    m_pDialog->m_pRuntime = this;
}

CGfwDialogRuntime::~CGfwDialogRuntime()
{
    shutdown();
}

SlGfwHmiDialog* CGfwDialogRuntime::dialog() const
{
    return m_pDialog;
}

const CGfwDialogConfig& CGfwDialogRuntime::config() const
{
    return m_config;
}

long CGfwDialogRuntime::start()
{
    return switchToScreen(m_config.startScreen(), QString());
}

void CGfwDialogRuntime::shutdown()
{
    if (m_shutDown) {
        return;
    }
    // Waiting modal calls return (without a result) once the stack unwinds to them.
    for (const ModalCall& call : qAsConst(m_modalCalls)) {
        // quit only asks the loop to end. The entries stay in the list until each execModalScreen
        // frame removes its own.
        call.pLoop->quit();
    }
    // While the dialog is being destroyed its derived part is gone, so neither it nor
    // the forms (which may reach it) are told anything any more.
    const bool bDialogAlive = m_pDialog != nullptr && m_pDialog->m_pRuntime == this;
    // The flag makes a switch requested from a detach or hide handler fail with ErrBusy. When
    // shutdown itself arrives in the middle of a switch, no second detach is attempted.
    if (bDialogAlive && !m_switching) {
        m_switching = true;
        leaveActiveScreen();
        m_switching = false;
    }
    // Set before the forms are deleted, so that a switch requested from a form's destructor is
    // refused.
    m_shutDown = true;
    m_activeScreen.clear();
    for (const QPointer<SlGfwDialogForm>& pForm : qAsConst(m_forms)) {
        // The pointer is null when the form was deleted elsewhere, for example by a parent widget.
        if (pForm) {
            if (!bDialogAlive) {
                pForm->m_pDialog = nullptr;
            }
            delete pForm.data();
        }
    }
    m_forms.clear();
    qDeleteAll(m_screens);
    m_screens.clear();
    if (bDialogAlive) {
        m_pDialog->m_pRuntime = nullptr;
    } else {
        m_pDialog = nullptr;
    }
}

QString CGfwDialogRuntime::area() const
{
    return m_area;
}

QString CGfwDialogRuntime::activeScreen() const
{
    return m_activeScreen;
}

SlGfwScreen* CGfwDialogRuntime::screen(const QString& screenName) const
{
    return m_screens.value(screenName);
}

SlGfwDialogForm* CGfwDialogRuntime::form(const QString& formName) const
{
    return m_forms.value(formName).data();
}

SlGfwDialogForm* CGfwDialogRuntime::activeForm() const
{
    return form(activeFormName());
}

QList<SlGfwDialogForm*> CGfwDialogRuntime::forms() const
{
    // Walking the declarations gives the configuration's order, which the hash does not keep.
    // Forms not created yet are left out.
    QList<SlGfwDialogForm*> forms;
    for (const CGfwScreenDecl& decl : m_config.screens()) {
        if (SlGfwDialogForm* pForm = form(decl.formName)) {
            forms.append(pForm);
        }
    }
    return forms;
}

int CGfwDialogRuntime::formRefCount(const QString& formName) const
{
    return m_formRefCounts.value(formName);
}

QStringList CGfwDialogRuntime::modalScreens() const
{
    QStringList screens;
    for (const ModalCall& call : m_modalCalls) {
        screens.append(call.screenName);
    }
    return screens;
}

bool CGfwDialogRuntime::isModalCallReturning() const
{
    // Nested loops can only return from the inside out, so the last entry decides.
    return !m_modalCalls.isEmpty() && isModalCallDone(m_modalCalls.last());
}

bool CGfwDialogRuntime::canPressSoftkey(const QString& menuName, int nIndex, QString& errInfo) const
{
    const CGfwScreenDecl* pDecl = m_config.findScreen(m_activeScreen);
    if (pDecl == nullptr) {
        errInfo = QStringLiteral("no screen is shown");
        return false;
    }
    // The screen needs no null check: the constructor made one for each declaration, and the
    // declaration was found above.
    const SlGfwSoftkey* pSoftkey = screen(m_activeScreen)->menuSoftkey(menuName, nIndex);
    if (pSoftkey == nullptr) {
        errInfo = QStringLiteral("there is no softkey %1 %2").arg(menuName).arg(nIndex);
        return false;
    }
    if (pDecl->findSoftkey(menuName, nIndex) == nullptr) {
        errInfo = QStringLiteral("softkey %1 %2 of %3 has no function").arg(menuName).arg(nIndex).arg(m_activeScreen);
        return false;
    }
    if (!pSoftkey->isEnabled()) {
        errInfo = QStringLiteral("softkey %1 %2 of %3 is disabled").arg(menuName).arg(nIndex).arg(m_activeScreen);
        return false;
    }
    return true;
}

bool CGfwDialogRuntime::pressSoftkey(const QString& menuName, int nIndex)
{
    QString errInfo;
    if (!canPressSoftkey(menuName, nIndex, errInfo)) {
        return false;
    }
    // Copied: the form's handling may run a modal screen, and with it further presses.
    const CGfwSoftkeyDecl softkey = *m_config.findScreen(m_activeScreen)->findSoftkey(menuName, nIndex);
    bool bHandled = false;
    if (!softkey.function.isEmpty()) {
        // Without a live form, bHandled stays false and the declared navigation still takes place.
        if (SlGfwDialogForm* pForm = activeForm()) {
            pForm->onFunction(softkey.function, softkey.functionArgs, bHandled);
        }
    }
    if (bHandled) {
        return true;
    }
    // The result of the switch is dropped, so true means that the press was accepted, not that the
    // target screen is shown.
    if (softkey.target == CGfwSoftkeyDecl::Target::Screen) {
        switchToScreen(softkey.targetName, QString());
    } else if (softkey.target == CGfwSoftkeyDecl::Target::Area) {
        switchToArea(softkey.targetName, QString(), QString());
    }
    return true;
}

SlGfwDialogForm* CGfwDialogRuntime::formRef(const QString& formName)
{
    SlGfwDialogForm* pForm = form(formName);
    // A form that was not created yet is neither created nor counted, so a null answer needs no
    // release.
    if (pForm != nullptr) {
        ++m_formRefCounts[formName];
    }
    return pForm;
}

void CGfwDialogRuntime::releaseFormRef(const QString& formName)
{
    // Keeps the count from going below zero. The count is bookkeeping only: shutdown deletes the
    // forms whatever it says.
    if (m_formRefCounts.value(formName) <= 0) {
        warn(QStringLiteral("releaseFormRef(%1) without a reference").arg(formName));
        return;
    }
    --m_formRefCounts[formName];
}

long CGfwDialogRuntime::switchToScreen(const QString& screenName, const QString& args)
{
    if (m_shutDown) {
        return SlGfwHmiDialog::ErrNotSetUp;
    }
    const CGfwScreenDecl* pDecl = m_config.findScreen(screenName);
    if (pDecl == nullptr) {
        warn(QStringLiteral("switchToScreen: dialog %1 has no screen %2").arg(m_config.dialogName(), screenName));
        return SlGfwHmiDialog::ErrUnknownScreen;
    }
    if (m_switching) {
        warn(QStringLiteral("switchToScreen(%1) while a form is being attached or detached").arg(screenName));
        return SlGfwHmiDialog::ErrBusy;
    }
    // Form and arguments come before leaving the old screen, so a failure in either keeps that
    // screen shown.
    SlGfwDialogForm* pForm = ensureForm(pDecl->formName);
    if (pForm == nullptr) {
        return SlGfwHmiDialog::ErrNoForm;
    }
    if (!applyProperties(args)) {
        return SlGfwHmiDialog::ErrBadArgs;
    }
    // Properties have been applied by now, so switching to the screen already shown with
    // "-slgfwprop1 frm.mode=2" sets mode and returns NoError without any hide or show call.
    if (screenName == m_activeScreen) {
        return SlGfwHmiDialog::NoError;
    }
    m_switching = true;
    leaveActiveScreen();
    enterScreen(*pDecl, pForm);
    // Cleared before the signal, so that a connected slot may switch screens again.
    m_switching = false;
    emit signalActiveScreenChanged(screenName);
    updateModalCalls();
    return SlGfwHmiDialog::NoError;
}

long CGfwDialogRuntime::switchToArea(const QString& area, const QString& dialogName, const QString& args)
{
    if (m_shutDown) {
        return SlGfwHmiDialog::ErrNotSetUp;
    }
    QString argsCopy = args;
    bool bAllowed = true;
    // The dialog can veto through bAllowed; m_area then stays as it was and no signal is sent.
    m_pDialog->onSwitchToArea(area, dialogName, argsCopy, bAllowed);
    if (!bAllowed) {
        return SlGfwHmiDialog::ErrRefused;
    }
    if (area != m_area) {
        m_area = area;
        emit signalAreaChanged(area);
    }
    return SlGfwHmiDialog::NoError;
}

QVariant CGfwDialogRuntime::execModalScreen(const QString& screenName, const QString& args)
{
    if (m_shutDown) {
        return QVariant();
    }
    // A shutdown inside the nested loop deletes the screen, which this pointer notices.
    QPointer<SlGfwScreen> pScreen = screen(screenName);
    if (pScreen.isNull()) {
        warn(QStringLiteral("execModalScreen: dialog %1 has no screen %2").arg(m_config.dialogName(), screenName));
        return QVariant();
    }
    // The result is kept in the screen object, so two waiting calls for one screen could not be
    // told apart.
    if (screenName == m_activeScreen || modalScreens().contains(screenName)) {
        warn(QStringLiteral("execModalScreen: screen %1 is already shown").arg(screenName));
        return QVariant();
    }
    // A result left from earlier use would end the call as soon as the screen is left.
    pScreen->clearModalResult();
    QEventLoop loop;
    m_modalCalls.append({screenName, &loop});
    const long nResult = switchToScreen(screenName, args);
    // The screen may have received its result and been left during the switch. The quit sent then
    // has no effect on a loop not yet running, so exec would wait on.
    if (nResult == SlGfwHmiDialog::NoError && !isModalCallDone(m_modalCalls.last())) {
        loop.exec();
    }
    // The entry points to a loop on this stack frame and has to go before the function returns.
    for (int i = 0; i < m_modalCalls.size(); ++i) {
        if (m_modalCalls.at(i).pLoop == &loop) {
            m_modalCalls.removeAt(i);
            break;
        }
    }
    if (pScreen.isNull()) {
        return QVariant();
    }
    // Checked again because an outer call can be told to quit while an inner loop still runs; if
    // its screen is shown again before the stack unwinds, the answer is an invalid QVariant.
    const bool bDone = pScreen->hasModalResult() && m_activeScreen != screenName;
    const QVariant result = bDone ? pScreen->modalResult() : QVariant();
    pScreen->clearModalResult();
    return result;
}

SlGfwDialogForm* CGfwDialogRuntime::ensureForm(const QString& formName)
{
    if (SlGfwDialogForm* pForm = form(formName)) {
        return pForm;
    }
    const CGfwScreenDecl* pDecl = m_config.findScreenOfForm(formName);
    if (pDecl == nullptr) {
        warn(QStringLiteral("dialog %1 declares no form %2").arg(m_config.dialogName(), formName));
        return nullptr;
    }
    // Calling an empty std::function would throw, so a missing factory counts as a failed
    // creation.
    SlGfwDialogForm* pForm = m_formFactory ? m_formFactory(pDecl->formClass, formName) : nullptr;
    if (pForm == nullptr) {
        warn(QStringLiteral("cannot create form %1 of class %2").arg(formName, pDecl->formClass));
        return nullptr;
    }
    pForm->setObjectName(formName);
    pForm->m_pDialog = m_pDialog;
    // Registered before the signal, so that form() already finds it. The insert also replaces the
    // null entry of a form deleted elsewhere.
    m_forms.insert(formName, pForm);
    emit signalFormCreated(pForm);
    return pForm;
}

bool CGfwDialogRuntime::applyProperties(const QString& args)
{
    QList<CGfwPropertyItem> items;
    QString errInfo;
    // The whole text is parsed first, so a malformed item means that no property is set at all.
    if (!CGfwPropertyItem::parse(args, items, errInfo)) {
        warn(errInfo);
        return false;
    }
    for (const CGfwPropertyItem& item : qAsConst(items)) {
        SlGfwDialogForm* pForm = ensureForm(item.formName);
        if (pForm == nullptr) {
            // An unavailable form costs only its own item; the others are still applied and the
            // switch goes on.
            continue;
        }
        const QByteArray propertyName = item.propertyName.toUtf8();
        if (pForm->metaObject()->indexOfProperty(propertyName.constData()) < 0) {
            warn(QStringLiteral("form %1 declares no property %2; set as a dynamic property")
                     .arg(item.formName, item.propertyName));
        }
        pForm->setProperty(propertyName.constData(), item.value);
    }
    return true;
}

void CGfwDialogRuntime::leaveActiveScreen()
{
    if (m_activeScreen.isEmpty()) {
        return;
    }
    const QString formName = activeFormName();
    for (const QString& menuName : SlGfwScreen::menuNames()) {
        // m_activeScreen keeps the old name throughout, so hooks still see the screen being left;
        // enterScreen or shutdown replaces it.
        m_pDialog->onHideMenu(menuName, formName);
    }
    if (SlGfwDialogForm* pForm = form(formName)) {
        pForm->detachedFromScreen(m_activeScreen);
    }
}

void CGfwDialogRuntime::enterScreen(const CGfwScreenDecl& screen, SlGfwDialogForm* pForm)
{
    // Set first, so that the form and the dialog hooks already see the new screen as active.
    m_activeScreen = screen.name;
    pForm->attachedToScreen(screen.name);
    m_pDialog->onShowForm(screen.formName, screen.name);
    for (const QString& menuName : SlGfwScreen::menuNames()) {
        m_pDialog->onShowMenu(menuName, screen.formName);
    }
}

void CGfwDialogRuntime::updateModalCalls()
{
    for (const ModalCall& call : qAsConst(m_modalCalls)) {
        if (isModalCallDone(call)) {
            call.pLoop->quit();
        }
    }
}

bool CGfwDialogRuntime::isModalCallDone(const ModalCall& call) const
{
    const SlGfwScreen* pScreen = screen(call.screenName);
    // Both conditions are needed, in either order: a result alone does not end the call while its
    // screen is still shown.
    return pScreen != nullptr && pScreen->hasModalResult() && m_activeScreen != call.screenName;
}

QString CGfwDialogRuntime::activeFormName() const
{
    const CGfwScreenDecl* pDecl = m_config.findScreen(m_activeScreen);
    return pDecl != nullptr ? pDecl->formName : QString();
}
