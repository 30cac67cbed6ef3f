#include "Gleanix.h"

#include "Common.h"
#include "Log.h"
#include "NetServerBinding.h"
#include "ScreenHelpers.h"
#include "cfg/AppCfg.h"

#include <SlHmiFileAccessQt.h>

#include <QThread>

namespace {

const char ComponentName[] = "Gleanix";
const char BuildLabel[] = "(Build 20260528)";
const char OemFolder[] = "/oem/sinumerik/hmi/VorlaneORLO";
const char CfgFileName[] = "TVXNC.INI";
constexpr int LogWriteIntervalMs = 1000;
constexpr int BannerWidth = 76;
constexpr int StartCodeNoConfiguration = -86;

QString title()
{
    return QStringLiteral("%1 %2 for PCU").arg(QLatin1String(ComponentName), QLatin1String(BuildLabel));
}

QString currentThreadIdText()
{
    return QStringLiteral("%1").arg(quintptr(QThread::currentThreadId()), 4, 16, QLatin1Char('0'));
}

} // namespace

Gleanix::Gleanix(QObject *parent, const QString &name)
    : SlGfwHmiDialog(parent, name)
{
    const QString libFile = GetModuleFilePath();
    resolveFolders(libFile);
    StartLog(QStringLiteral("%1/logs/%2.log").arg(m_applDir, QLatin1String(ComponentName)),
             LogWriteIntervalMs);
    LogInfo(QString(BannerWidth, QLatin1Char('=')), false);
    LogInfo(QStringLiteral("Starting %1").arg(title()));
    LogInfo(QStringLiteral("MainTID = %1, LibFile = %2, ApplDir = %3, CfgFile = %4")
                .arg(currentThreadIdText(), libFile, m_applDir, m_cfgFile));
    if (start() != 0)
        LogError(QStringLiteral("Cannot start %1").arg(title()));
}

Gleanix::~Gleanix()
{
    StopNetServer();
    StopLog();
}

void Gleanix::resolveFolders(const QString &libFile)
{
    if (!libFile.isEmpty()) {
        m_applDir = NormalizePath(GetFileDirectory(libFile));
        m_cfgFile = QStringLiteral("%1/cfg/%2").arg(NormalizePath(GetFileDirectory(m_applDir)),
                                                    QLatin1String(CfgFileName));
        return;
    }
    const QString installDir = SlHmiFileAccessQt::hmiInstallDirectory().replace(QLatin1Char('\\'),
                                                                                QLatin1Char('/'));
    m_applDir = QStringLiteral("%1%2/appl").arg(installDir, QLatin1String(OemFolder));
    m_cfgFile = QStringLiteral("%1%2/cfg/%3").arg(installDir, QLatin1String(OemFolder),
                                                  QLatin1String(CfgFileName));
}

int Gleanix::start()
{
    InitNetServer(m_applDir);
    CAppCfg &cfg = CAppCfg::instance();
    if (!cfg.Load(m_applDir, m_cfgFile))
        return StartCodeNoConfiguration;
    StartNetServer(cfg.GetNetServerEnable(), cfg.GetNetServerIP(), cfg.GetNetServerPort());
    return 0;
}

void Gleanix::onSwitchToArea(const QString &area, const QString &dialog, QString &args,
                             bool &allowed)
{
    if (!m_activeModalForm.isEmpty()) {
        allowed = false;
        return;
    }
    SlGfwHmiDialog::onSwitchToArea(area, dialog, args, allowed);
}

void Gleanix::onShowMenu(const QString &menuName, const QString &formName)
{
    Q_UNUSED(formName)
    if (menuName == QLatin1String("myHu"))
        SetSoftkeyEnabled(this, activeScreen(), 3, IsServerRunning(), menuName);
}
