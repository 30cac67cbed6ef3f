// What the setting-up screens need around them in a test: a virtual NC on a
// temporary installation and the process-wide configuration loaded from a TVXNC.INI
// in the installation's application folder.
#pragma once

#include "NcTestInstallation.h"

#include <QMap>
#include <QString>

#include <functional>

class CFormHarness;
class SlGfwDialogForm;

class CSetupFormEnvironment final
{
public:
    CSetupFormEnvironment();
    ~CSetupFormEnvironment();
    CSetupFormEnvironment(const CSetupFormEnvironment &) = delete;
    CSetupFormEnvironment &operator=(const CSetupFormEnvironment &) = delete;

    // Writes TVXNC.INI with these keys of the group TVXNC (the others take their
    // defaults), loads it into CAppCfg::instance() and starts the NC. Called after the
    // harness is built: the main component's own start loads a configuration too.
    bool start(const QMap<QString, QString> &iniValues = {});
    QString errorText() const { return m_error; }

    QString applDir() const;
    QString iniFile() const;
    // A key of the group TVXNC as the file on disk holds it now.
    QString iniValue(const QString &key) const;
    QByteArray iniContent() const;

    // The NC's //NC/DEF.DIR/UGUD.DEF on disk.
    QString ugudFile() const;
    void writeUgud(const QByteArray &content) const;
    QByteArray readUgud() const;

    void keepOnFailure();

    // Runs f once the screen is shown, from the event loop (so inside the nested loop
    // of the modal screen that is waiting then).
    static void whenShown(CFormHarness &harness, const QString &screenName, std::function<void()> f);
    // Presses vertical softkey nIndex once the screen is shown.
    static void pressWhenShown(CFormHarness &harness, const QString &screenName, int nIndex);
    // Shows the settings screen anew, so that it reads the configuration loaded by start.
    static SlGfwDialogForm *showSettings(CFormHarness &harness);

private:
    CNcTestInstallation m_installation;
    QString m_error;
};
