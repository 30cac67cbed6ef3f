#include "SlGfwHmiDialog.h"

#include "GfwDialogRuntime.h"

SlGfwHmiDialog::SlGfwHmiDialog(QObject* parent, const QString& name)
    : QObject(parent)
{
    setObjectName(name);
}

SlGfwHmiDialog::~SlGfwHmiDialog()
{
    // A runtime that outlives its dialog must not reach it any more; it sees that the
    // dialog has let go of it and leaves the dialog's virtuals alone.
    if (CGfwDialogRuntime* pRuntime = m_pRuntime) {
        m_pRuntime = nullptr;
        pRuntime->shutdown();
    }
}

SlGfwDialogForm* SlGfwHmiDialog::formRef(const QString& formName)
{
    return m_pRuntime != nullptr ? m_pRuntime->formRef(formName) : nullptr;
}

void SlGfwHmiDialog::releaseFormRef(const QString& formName)
{
    if (m_pRuntime != nullptr) {
        m_pRuntime->releaseFormRef(formName);
    }
}

QString SlGfwHmiDialog::activeScreen() const
{
    return m_pRuntime != nullptr ? m_pRuntime->activeScreen() : QString();
}

SlGfwScreen* SlGfwHmiDialog::screenRef(const QString& screenName) const
{
    return m_pRuntime != nullptr ? m_pRuntime->screen(screenName) : nullptr;
}

long SlGfwHmiDialog::switchToScreen(const QString& screenName, const QString& args)
{
    return m_pRuntime != nullptr ? m_pRuntime->switchToScreen(screenName, args) : ErrNotSetUp;
}

long SlGfwHmiDialog::switchToArea(const QString& area, const QString& dialog, const QString& args, bool /*bFlag*/)
{
    return m_pRuntime != nullptr ? m_pRuntime->switchToArea(area, dialog, args) : ErrNotSetUp;
}

QVariant SlGfwHmiDialog::execModalScreen(const QString& screenName, const QString& args)
{
    return m_pRuntime != nullptr ? m_pRuntime->execModalScreen(screenName, args) : QVariant();
}

void SlGfwHmiDialog::onSwitchToArea(const QString& /*area*/, const QString& /*dialog*/, QString& /*args*/,
                                    bool& /*allowed*/)
{
}

void SlGfwHmiDialog::onShowForm(const QString& /*formName*/, const QString& /*screenName*/)
{
}

void SlGfwHmiDialog::onShowMenu(const QString& /*menuName*/, const QString& /*formName*/)
{
}

void SlGfwHmiDialog::onHideMenu(const QString& /*menuName*/, const QString& /*formName*/)
{
}
