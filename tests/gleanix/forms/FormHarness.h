// The plug-in's dialog as the HMI shell runs it: the shipped dialog configuration, the real
// plug-in object's creators for the main component and the forms, and a dialog runtime to
// press softkeys on. The main component starts without a configuration file of its own (it
// then has no NC facade); tests set the configuration's folders with useApplDir.
#pragma once

#include <GfwDialogConfig.h>
#include <GfwDialogRuntime.h>
#include <SlGfwHmiDialog.h>

#include <QString>

#include <functional>
#include <memory>

class Gleanix;
class SlGfwDialogForm;
class SlGfwPluginByMakroBaseV3;

class CFormHarness final {
public:
    CFormHarness();
    ~CFormHarness();

    bool isValid() const { return m_pRuntime != nullptr; }
    QString errorText() const { return m_error; }

    // Loads the configuration with applDir as the application folder (no INI file: defaults).
    static void useApplDir(const QString& applDir);

    SlGfwHmiDialog* dialog() const;
    // The same object as the main component.
    Gleanix* gleanix() const { return m_pDialog; }
    QString activeScreen() const { return m_pRuntime->activeScreen(); }
    CGfwDialogRuntime* runtime() const { return m_pRuntime.get(); }
    template <class Form>
    Form* form(const QString& formName) const
    {
        return qobject_cast<Form*>(m_pRuntime->form(formName));
    }
    // Switches to the screen and returns its form (null when the switch fails).
    SlGfwDialogForm* show(const QString& screenName);
    template <class Form>
    Form* show(const QString& screenName)
    {
        return qobject_cast<Form*>(show(screenName));
    }
    // A softkey press on the active screen, as the operator makes it.
    bool press(const QString& menuName, int nIndex);
    bool isSoftkeyEnabled(const QString& screenName, int nIndex) const;
    QString status(const QString& formName, int nIndex = 0) const;
    // Runs f from the event loop, that is inside whatever modal screen is waiting then.
    void later(std::function<void()> f) const;
    void pressLater(const QString& menuName, int nIndex) const;

private:
    std::unique_ptr<SlGfwPluginByMakroBaseV3> m_pPlugin;
    Gleanix* m_pDialog = nullptr;
    CGfwDialogConfig m_config;
    std::unique_ptr<CGfwDialogRuntime> m_pRuntime;
    QString m_error;
};
