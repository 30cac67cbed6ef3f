/*
 * Prepares a temporary installation, writes the INI file into its application folder, loads that
 * file into the process-wide configuration and then starts the NC. A failure stops this sequence
 * at once and leaves its reason in m_error. The path helpers build the names in one place, so the
 * readers and writers of a file agree on it. The static helpers keep nothing here: they work on
 * the harness they are given and poll its active screen from a timer.
 */
#include "SetupFormEnvironment.h"

#include "FormHarness.h"
#include "Gleanix.h"
#include "cfg/AppCfg.h"

#include <GfwDialogRuntime.h>
#include <SlGfwDialogForm.h>
#include <VirtualNc.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTimer>

CSetupFormEnvironment::CSetupFormEnvironment() = default;

CSetupFormEnvironment::~CSetupFormEnvironment()
{
    // The body runs before the members are destroyed, so the NC instance is dropped while the
    // installation still exists.
    CVirtualNc::resetInstance();
}

bool CSetupFormEnvironment::start(const QMap<QString, QString> &iniValues)
{
    if (!m_installation.isValid() || !QDir().mkpath(applDir())) {
        m_error = QStringLiteral("cannot create the installation");
        return false;
    }
    {
        // The block ends the life of the settings object, which writes pending values to disk,
        // before Load reads the file.
        QSettings settings(iniFile(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("TVXNC"));
        settings.setValue(QStringLiteral("orlonetserverenable"), QStringLiteral("0"));
        for (auto it = iniValues.cbegin(); it != iniValues.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.endGroup();
    }
    if (!CAppCfg::instance().Load(applDir(), iniFile())) {
        m_error = QStringLiteral("cannot load %1").arg(iniFile());
        return false;
    }
    if (!m_installation.startInstance()) {
        m_error = QStringLiteral("cannot start the NC");
        return false;
    }
    return true;
}

QString CSetupFormEnvironment::applDir() const
{
    return m_installation.path() + QStringLiteral("/appl");
}

QString CSetupFormEnvironment::iniFile() const
{
    return applDir() + QStringLiteral("/TVXNC.INI");
}

QString CSetupFormEnvironment::iniValue(const QString &key) const
{
    QSettings settings(iniFile(), QSettings::IniFormat);
    return settings.value(QStringLiteral("TVXNC/") + key).toString();
}

QByteArray CSetupFormEnvironment::iniContent() const
{
    QFile file(iniFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString CSetupFormEnvironment::ugudFile() const
{
    return m_installation.ncFolder() + QStringLiteral("/DEF.DIR/UGUD.DEF");
}

void CSetupFormEnvironment::writeUgud(const QByteArray &content) const
{
    m_installation.writeFile(QStringLiteral("vnc/nc/DEF.DIR/UGUD.DEF"), content);
}

QByteArray CSetupFormEnvironment::readUgud() const
{
    QFile file(ugudFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void CSetupFormEnvironment::keepOnFailure()
{
    m_installation.keepOnFailure();
}

void CSetupFormEnvironment::whenShown(CFormHarness &harness, const QString &screenName, std::function<void()> f)
{
    // The dialog owns the timer, so a screen that is never shown leaves no timer behind. The
    // harness is held by reference and must outlive the wait.
    auto *pTimer = new QTimer(harness.dialog());
    pTimer->setInterval(5);
    QObject::connect(pTimer, &QTimer::timeout, pTimer, [&harness, pTimer, screenName, f]() {
        if (harness.activeScreen() != screenName || harness.runtime()->isModalCallReturning())
            return;
        // Stopped before f runs, because f may enter a nested event loop in which the timer would
        // fire again. It is deleted later because this code runs inside its own signal.
        pTimer->stop();
        pTimer->deleteLater();
        f();
    });
    pTimer->start();
}

void CSetupFormEnvironment::pressWhenShown(CFormHarness &harness, const QString &screenName, int nIndex)
{
    whenShown(harness, screenName, [&harness, nIndex]() { harness.press(QStringLiteral("myVr"), nIndex); });
}

SlGfwDialogForm *CSetupFormEnvironment::showSettings(CFormHarness &harness)
{
    // The dialog starts on the settings screen before the test's configuration is
    // loaded; coming back to the screen reads the settings again.
    harness.show(QStringLiteral("screenTest"));
    return harness.show(QStringLiteral("screenSettings"));
}
