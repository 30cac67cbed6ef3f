/*
 * Runs the Gleanix dialog inside a test, using the plug-in's own factory functions and the
 * configuration from the source tree. The constructor goes from plug-in to configuration to dialog
 * to runtime and stops at the first step that fails, leaving no runtime. The screen, softkey and
 * status calls go straight to that runtime, so they need a constructor that ran to its end.
 */
#include "FormHarness.h"

#include "Gleanix.h"
#include "cfg/AppCfg.h"

#include <GfwDialogConfigParser.h>
#include <SlGfwDialogForm.h>
#include <SlGfwPluginByMakroBaseV3.h>
#include <SlGfwScreen.h>
#include <SlGfwSoftkey.h>

#include <QDir>

extern "C" SlGfwPlugin* sl_gfw_instantiate_plugin();

CFormHarness::CFormHarness()
    : m_pPlugin(dynamic_cast<SlGfwPluginByMakroBaseV3*>(sl_gfw_instantiate_plugin()))
{
    // The test registration names the source tree.
    const QString configFile =
        qEnvironmentVariable("GLEANIX_SOURCE_DIR") + QStringLiteral("/config/gleanix-dialog.conf");
    if (!m_pPlugin || !CGfwDialogConfigParser::parseFile(configFile, m_config, m_error))
        return;
    m_pDialog = qobject_cast<Gleanix*>(
        m_pPlugin->createGuiComponent(QStringLiteral("Gleanix"), nullptr, QStringLiteral("Gleanix")));
    if (!m_pDialog) {
        m_error = QStringLiteral("the plug-in does not create Gleanix");
        return;
    }
    // The runtime keeps this raw pointer in its form factory, so the plug-in has to outlive the
    // runtime.
    SlGfwPluginByMakroBaseV3* pPlugin = m_pPlugin.get();
    m_pRuntime = std::make_unique<CGfwDialogRuntime>(
        m_pDialog, m_config, [pPlugin](const QString& formClass, const QString& formName) -> SlGfwDialogForm* {
            QWidget* pWidget = pPlugin->createDialogForm(formClass, nullptr, formName);
            auto* pForm = qobject_cast<SlGfwDialogForm*>(pWidget);
            // A widget that is no dialog form is deleted here, as the runtime receives only a null
            // pointer and could not free it.
            if (!pForm)
                delete pWidget;
            return pForm;
        });
    m_pRuntime->start();
}

CFormHarness::~CFormHarness()
{
    // The runtime works on the dialog through a raw pointer, so it is shut down and destroyed
    // before the dialog is deleted.
    if (m_pRuntime)
        m_pRuntime->shutdown();
    m_pRuntime.reset();
    delete m_pDialog;
}

SlGfwHmiDialog* CFormHarness::dialog() const
{
    return m_pDialog;
}

void CFormHarness::useApplDir(const QString& applDir)
{
    CAppCfg::instance().Load(applDir, QDir(applDir).filePath(QStringLiteral("no-config.ini")));
}

SlGfwDialogForm* CFormHarness::show(const QString& screenName)
{
    // Success needs both a zero return code and the requested screen being active; otherwise the
    // caller gets null.
    if (m_pRuntime->switchToScreen(screenName, QString()) != 0 || m_pRuntime->activeScreen() != screenName)
        return nullptr;
    return m_pRuntime->activeForm();
}

bool CFormHarness::press(const QString& menuName, int nIndex)
{
    return m_pRuntime->pressSoftkey(menuName, nIndex);
}

bool CFormHarness::isSoftkeyEnabled(const QString& screenName, int nIndex) const
{
    const SlGfwScreen* pScreen = m_pRuntime->screen(screenName);
    // An unknown screen or a missing softkey also reads as disabled.
    const SlGfwSoftkey* pSoftkey = pScreen ? pScreen->menuSoftkey(QStringLiteral("myVr"), nIndex) : nullptr;
    return pSoftkey && pSoftkey->isEnabled();
}

QString CFormHarness::status(const QString& formName, int nIndex) const
{
    const SlGfwDialogForm* pForm = m_pRuntime->form(formName);
    return pForm ? pForm->statusBar().elementText(nIndex) : QString();
}

void CFormHarness::later(std::function<void()> f) const
{
    // The function runs once the event loop gets to it, so a test can queue a step before a call
    // that blocks in a nested loop. Deleting the dialog drops what is still pending.
    QMetaObject::invokeMethod(m_pDialog, std::move(f), Qt::QueuedConnection);
}

void CFormHarness::pressLater(const QString& menuName, int nIndex) const
{
    // The menu name is copied because the caller's string may be gone when the press happens. Its
    // result is discarded, unlike that of press().
    later([this, menuName, nIndex]() { m_pRuntime->pressSoftkey(menuName, nIndex); });
}
