/*
 * Runs the plug-in's main dialog: it finds its folders, starts the log, the network server and the
 * NC access, and then answers the requests that clients send over the network. A request arrives
 * as a signal of the bridge and reaches the slot with the same stem, which mostly hands it to
 * m_pNC, returns the outcome through its reference arguments and logs one line. m_pNC is null
 * until start() has loaded the configuration, so whatever uses it later tests it first. The
 * destructor takes things down in a fixed order: callbacks, server, NC access, log.
 */
#include "Gleanix.h"

#include "CallbackGate.h"
#include "Common.h"
#include "GleanixLayout.h"
#include "Log.h"
#include "NetServerBinding.h"
#include "OrloNetServerCallback.h"
#include "ScreenHelpers.h"
#include "WriteAccess.h"
#include "api/NcStatus.h"
#include "api/SiemensNC.h"
#include "cfg/AppCfg.h"
#include "form/GleanixFormIMSG.h"

#include <SlGfwDialogForm.h>
#include <SlHmiFileAccessQt.h>

#include <QMetaMethod>
#include <QStringBuilder>
#include <QThread>

#include <cstdio>

namespace {

const char ComponentName[] = "Gleanix";
const char BuildLabel[] = "(Build 20260528)";
const char CfgFileName[] = "TVXNC.INI";
// Compared with m_activeModalForm and also used to look the form up, so it must equal the name the
// form is registered and shown under.
const char InteractiveFormName[] = "formIMSG";
constexpr int LogWriteIntervalMs = 1000;
constexpr int BannerWidth = 76;
constexpr int StartCodeNoConfiguration = -86;
constexpr int LogExportNetwork = 1;

// The request signals of the bridge and the slots of the same stem, in the
// order they are connected.
struct BridgeConnection
{
    // The method name without its prefix: "ReadRVar" stands for signalReadRVar in the bridge and
    // slotReadRVar in this class.
    const char *stem;
    const char *arguments;
};

// The argument lists are matched as text at run time, so a type changed in a signal or slot must
// be changed here too; the compiler does not notice a difference. They are in normalized form: a
// const reference is written as the plain type (QList<double> in WriteRVar), while a reference
// that returns a result keeps its & (QList<double>& in ReadRVar).
const BridgeConnection BridgeConnections[] = {
    {"UploadFile", "(QString,int,QString,bool&,QString&)"},
    {"SelectProgram", "(QString,QString,bool&,QString&)"},
    {"ReadRVar", "(QString,int,int,QList<double>&,bool&,QString&)"},
    {"WriteRVar", "(QString,int,int,QList<double>,bool&,QString&)"},
    {"SendMsg", "(QString,unsigned long long,int,int,QString,QString,int&,QString&,bool&,QString&)"},
    {"ClientAction", "(QString,QString,int)"},
    {"GetLogFiles", "(QString,QString,int)"},
    {"GetMachineConfiguration", "(QString,QString&,bool&,QString&)"},
    {"CheckFileExists", "(QString,QString,bool&,bool&,QString&)"},
    {"DownloadFile", "(QString,QString,QString&,bool&,bool&,QString&)"},
    {"GetCalibrationResult", "(QString,QString&,bool&,QString&)"},
    {"ReceivedReqFile", "(QString)"},
    {"GetSkipPosition", "(QString,double&,double&,double&,double&,double&,double&,bool&,QString&)"},
};

QMetaMethod findMethod(const QMetaObject *meta, const char *prefix, const BridgeConnection &row)
{
    const QByteArray signature = QMetaObject::normalizedSignature(
        QByteArray(prefix).append(row.stem).append(row.arguments).constData());
    // An unknown signature gives index -1 and so an invalid method. The connect in connectBridge
    // then fails and logs the stem.
    return meta->method(meta->indexOfMethod(signature.constData()));
}

QString uploadFileTypeName(int fileType)
{
    // Only for the log lines: any other type gives an empty name, and whether the type is accepted
    // is decided by uploadFile.
    switch (fileType) {
    case 0: return QStringLiteral("Macro");
    case 1: return QStringLiteral("Program");
    case 2: return QStringLiteral("Report");
    default: return QString();
    }
}

// Each request logs one line: only that one is composed. A client's names and paths enter it
// through Printable, so a huge or control-laden one leaves a short line of its own.
template<typename Success, typename Failure>
void logOutcome(bool isOK, const Success &success, const Failure &failure)
{
    if (isOK)
        LogInfo(success());
    else
        LogError(failure());
}

QString title()
{
    return QStringLiteral("%1 %2 for PCU").arg(QLatin1String(ComponentName), QLatin1String(BuildLabel));
}

QString logFilePath(const QString &applDir)
{
    // Used both to start the log and to test whether its place can be written, so the two always
    // mean the same file.
    return QStringLiteral("%1/logs/%2.log").arg(applDir, QLatin1String(ComponentName));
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
    // Must come before StartLog, because the log's path is built from m_applDir.
    resolveFolders(libFile);
    StartLog(logFilePath(m_applDir), LogWriteIntervalMs);
    LogInfo(QString(BannerWidth, QLatin1Char('=')), false);
    LogInfo(QStringLiteral("Starting %1").arg(title()));
    LogInfo(QStringLiteral("MainTID = %1, LibFile = %2, ApplDir = %3, CfgFile = %4")
                .arg(currentThreadIdText(), libFile, m_applDir, m_cfgFile));
    // After a failed start the dialog object still exists, but no request slot is connected. The
    // destructor later runs in full all the same, so it must cope with whatever start() left
    // undone.
    if (start() != 0) {
        LogError(QStringLiteral("Cannot start %1").arg(title()));
        return;
    }
    connectBridge();
}

Gleanix::~Gleanix()
{
    // No library thread may be left in the plug-in once the library is stopped and unloaded:
    // those waiting for this thread are let go first, or the stop would wait for them.
    CCallbackGate::instance().close(COrloNetServerCallback::instance());
    // The server goes before m_pNC, because the slots that serve its requests use that object.
    StopNetServer();
    // Deleted here explicitly, so that the NC access ends while the log still runs; StopLog comes
    // last for the same reason.
    delete m_pNC;
    m_pNC = nullptr;
    StopLog();
}

void Gleanix::resolveFolders(const QString &libFile)
{
    if (!libFile.isEmpty()) {
        // From "/x/appl/lib.so" this makes m_applDir "/x/appl" and the configuration file
        // "/x/cfg/TVXNC.INI". NormalizePath has to take off the trailing "/": with it,
        // GetFileDirectory(m_applDir) would give the application folder again instead of its
        // parent.
        m_applDir = NormalizePath(GetFileDirectory(libFile));
        m_cfgFile = QStringLiteral("%1/cfg/%2").arg(NormalizePath(GetFileDirectory(m_applDir)),
                                                    QLatin1String(CfgFileName));
        return;
    }
    // Reached when GetModuleFilePath gives nothing, as it also does for a path that is too long.
    // The folders then come from the HMI's installation directory and the fixed layout.
    const QString installDir = SlHmiFileAccessQt::hmiInstallDirectory().replace(QLatin1Char('\\'),
                                                                                QLatin1Char('/'));
    m_applDir = QStringLiteral("%1/%2").arg(installDir, QLatin1String(GleanixLayout::ApplDir));
    m_cfgFile = QStringLiteral("%1/%2/%3").arg(installDir, QLatin1String(GleanixLayout::CfgDir),
                                               QLatin1String(CfgFileName));
}

int Gleanix::start()
{
    InitNetServer(m_applDir);
    CAppCfg &cfg = CAppCfg::instance();
    // Without a configuration neither the server nor the NC access is started, and m_pNC stays
    // null.
    if (!cfg.Load(m_applDir, m_cfgFile))
        return StartCodeNoConfiguration;
    // Done before the server starts, so the log names the folders that cannot be written ahead of
    // anything that fails because of them.
    reportUnwritablePlaces(cfg.GetNetServerEnable());
    StartNetServer(cfg.GetNetServerEnable(), cfg.GetNetServerIP(), cfg.GetNetServerPort());
    // m_pNC stays set even when its own start fails. The request slots are then not connected, but
    // writeFindSphereParams and writeTvxFile still reach the object.
    m_pNC = new CSiemensNC(m_applDir, this);
    return m_pNC->start();
}

void Gleanix::reportUnwritablePlaces(bool bServerEnabled)
{
    // The server library keeps its token, settings and journals in orlo/ of the
    // application folder, where the temporary folder is too.
    const QString serverFolder = bServerEnabled ? QStringLiteral("%1/orlo").arg(m_applDir) : QString();
    m_unwritablePlaces = FindUnwritablePlaces(logFilePath(m_applDir), m_cfgFile, serverFolder);
    // The log may be among them: stderr is where someone starting the HMI looks next.
    for (const QString &place : qAsConst(m_unwritablePlaces)) {
        LogError(place);
        std::fprintf(stderr, "%s: %s\n", ComponentName, qPrintable(place));
    }
    std::fflush(stderr);
}

void Gleanix::connectBridge()
{
    const COrloNetServerCallback *bridge = COrloNetServerCallback::instance();
    for (const BridgeConnection &row : BridgeConnections) {
        // A row that cannot be connected is logged and the loop goes on, so one wrong signature
        // costs one request and not all of them.
        const QMetaMethod signal = findMethod(bridge->metaObject(), "signal", row);
        const QMetaMethod slot = findMethod(metaObject(), "slot", row);
        // The bridge emits these in the GUI thread while the library's thread waits for the
        // slot (CGuiThreadCall), so the slot runs directly.
        if (!connect(bridge, signal, this, slot, Qt::DirectConnection))
            LogError(QStringLiteral("Cannot connect signal slot for %1").arg(QLatin1String(row.stem)));
    }
    // Closing a box must not wait for the GUI thread, which may be in the box's own loop.
    if (!connect(bridge, &COrloNetServerCallback::signalCancelMsg, this, &Gleanix::slotCancelMsg,
                 Qt::QueuedConnection))
        LogError(QStringLiteral("Cannot connect signal slot for CancelMsg"));
    // Opened last, so that callbacks let in from here on find their slots connected. The gate is
    // one object for the whole process and the destructor shuts it, so a dialog created later has
    // to open it again.
    CCallbackGate::instance().open();
}

void Gleanix::onSwitchToArea(const QString &area, const QString &dialog, QString &args,
                             bool &allowed)
{
    // While a modal form is active the switch is refused and the base class is not asked at all.
    if (!m_activeModalForm.isEmpty()) {
        allowed = false;
        return;
    }
    SlGfwHmiDialog::onSwitchToArea(area, dialog, args, allowed);
}

void Gleanix::onShowMenu(const QString &menuName, const QString &formName)
{
    Q_UNUSED(formName)
    if (menuName == QLatin1String("myHu")) {
        // Set anew each time this menu is shown, so the softkey follows the server's state at that
        // moment.
        SetSoftkeyEnabled(this, activeScreen(), 3, IsServerRunning(), menuName);
    } else if (menuName == QLatin1String("myVr") && m_activeModalForm == QLatin1String(InteractiveFormName)) {
        // A menu shown anew must not enable the buttons the message's style leaves out.
        const QString interactiveForm = QLatin1String(InteractiveFormName);
        if (auto *pForm = qobject_cast<GleanixFormIMSG *>(formRef(interactiveForm))) {
            pForm->updateSoftkeys();
            releaseFormRef(interactiveForm);
        }
    }
}

int Gleanix::writeFindSphereParams(double p1, double p2, int p3)
{
    // A null m_pNC, as after a configuration that did not load, is reported as a status code like
    // other failures, so callers need no check of their own.
    return m_pNC ? m_pNC->writeFindSphereParams(p1, p2, p3) : NcStatus::NoNcAccess;
}

int Gleanix::writeTvxFile(int value)
{
    return m_pNC ? m_pNC->writeTvxFile(value) : NcStatus::NoNcAccess;
}

void Gleanix::SetReportFormStatusBarText(const QString &text)
{
    const QString formName = QStringLiteral("formReport");
    // formRef gives null when the form does not exist, and the text is then dropped. A reference
    // obtained must be given back with releaseFormRef before leaving the block.
    if (SlGfwDialogForm *pForm = formRef(formName)) {
        pForm->setStatusBarElementText(text, 0);
        releaseFormRef(formName);
    }
}

void Gleanix::slotUploadFile(const QString &peer, int fileType, const QString &filePath, bool &isOK,
                             QString &errInfo)
{
    QString dstFilePath;
    // Without an NC object the && stops here: isOK becomes false and errInfo keeps what the caller
    // passed in. The other request slots use the same pattern.
    isOK = m_pNC && m_pNC->uploadFile(fileType, filePath, dstFilePath, errInfo);
    // The received file is of no more use after a failure, also when there is no NC object, and
    // would otherwise stay on the disk. After a success its fate is left to uploadFile.
    if (!isOK)
        RemoveFile(filePath);
    const QString typeName = uploadFileTypeName(fileType);
    // The texts go into one arg() call with several arguments, which fills all places at once.
    // With chained calls a file name containing "%2" would itself be taken for a place and
    // replaced.
    logOutcome(
        isOK,
        [&] {
            return QStringLiteral("Upload file succeeded. Peer=%1, FileType=%2, FilePath=%3")
                .arg(peer, typeName, Printable(dstFilePath));
        },
        [&] {
            return QStringLiteral(
                "Upload file failed. Peer=%1, FileType=%2, FileName=%3, ErrInfo=%4")
                .arg(peer, typeName, Printable(GetFileName(filePath)), errInfo);
        });
}

void Gleanix::slotSelectProgram(const QString &peer, const QString &prgFileName, bool &isOK,
                                QString &errInfo)
{
    // A name without a separator is looked for in the configured program folder, so "TEST.MPF"
    // becomes that folder plus "/TEST.MPF". With either separator the text goes on unchanged. Both
    // log lines show the resulting path, not the one the client sent.
    const bool isBareName = !prgFileName.contains(QLatin1Char('/'))
                            && !prgFileName.contains(QLatin1Char('\\'));
    const QString program = isBareName
        ? QStringLiteral("%1/%2").arg(CAppCfg::instance().GetProgramDir(), prgFileName)
        : prgFileName;
    isOK = m_pNC && m_pNC->selectProgram(program, errInfo);
    logOutcome(
        isOK,
        [&] {
            return QStringLiteral("Select program succeeded. Peer=%1, Program=%2")
                .arg(peer, Printable(program));
        },
        [&] {
            return QStringLiteral("Select program failed. Peer=%1, Program=%2, ErrInfo=%3")
                .arg(peer, Printable(program), errInfo);
        });
}

void Gleanix::slotReadRVar(const QString &peer, int index, int count, QList<double> &values,
                           bool &isOK, QString &errInfo)
{
    isOK = m_pNC && m_pNC->readRVariables(index, count, values, errInfo);
    // The explicit return type matters: % builds an expression that refers to the temporary
    // strings, and it must become a QString before they are gone at the end of the statement.
    logOutcome(
        isOK,
        [&]() -> QString {
            // The line of the most frequent remote call, composed in one step.
            return QStringLiteral("Read R variable succeeded. Peer=") % peer % QStringLiteral(", Index=")
                   % QString::number(index) % QStringLiteral(", Count=") % QString::number(count);
        },
        [&] {
            return QStringLiteral("Read R variable failed. Peer=%1, Index=%2, Count=%3, ErrInfo=%4")
                .arg(peer, QString::number(index), QString::number(count), errInfo);
        });
}

void Gleanix::slotWriteRVar(const QString &peer, int index, int count, const QList<double> &values,
                            bool &isOK, QString &errInfo)
{
    isOK = m_pNC && m_pNC->writeRVariables(index, count, values, errInfo);
    // The numbers pass through QString::number because the arg() form with several arguments takes
    // only strings.
    logOutcome(
        isOK,
        [&] {
            return QStringLiteral("Write R variable succeeded. Peer=%1, Index=%2, Count=%3")
                .arg(peer, QString::number(index), QString::number(count));
        },
        [&] {
            return QStringLiteral(
                "Write R variable failed. Peer=%1, Index=%2, Count=%3, ErrInfo=%4")
                .arg(peer, QString::number(index), QString::number(count), errInfo);
        });
}

void Gleanix::slotSendMsg(const QString &peer, unsigned long long id, int type, int style,
                          const QString &messageText, const QString &inputName, int &clickedButton,
                          QString &inputValue, bool &isOK, QString &errInfo)
{
    // The box runs its own event loop, so this call can last until the operator answers or
    // slotCancelMsg closes the box, and the log line below is written only then. Other events of
    // the GUI thread are handled in the meantime.
    isOK = m_pNC
           && m_pNC->showMessageBox(peer, id, type, style, messageText, inputName, clickedButton,
                                    inputValue, errInfo);
    logOutcome(
        isOK,
        [&] {
            return QStringLiteral("Handle message succeeded. Peer=%1, MsgId=%2")
                .arg(peer, QString::number(id));
        },
        [&] {
            return QStringLiteral("Handle message failed. Peer=%1, MsgId=%2, ErrInfo=%3")
                .arg(peer, QString::number(id), errInfo);
        });
}

void Gleanix::slotCancelMsg(const QString &peer, unsigned long long id, const QString &reason)
{
    // Delivered by an event loop, possibly the one of the very box it closes, while slotSendMsg is
    // still waiting further up the same stack. Peer and id say which box is meant.
    if (m_pNC)
        m_pNC->closeMessageBox(peer, id, reason);
}

// Must exist although it does nothing: the connection table has a row for it, and without the slot
// each start would log a failed connection.
void Gleanix::slotClientAction(const QString &, const QString &, int)
{
    // The bridge has already logged the action and updated the client registry.
}

void Gleanix::slotGetLogFiles(const QString &peer, const QString &logFileName, int sendState)
{
    // The log screen shows the progress of a network export when it exists.
    const QString formName = QStringLiteral("formLog");
    if (SlGfwDialogForm *pForm = formRef(formName)) {
        // Called by name, so this code needs no knowledge of the form's class. The name and the
        // five argument types must match the form's method, as a difference shows only at run
        // time.
        QMetaObject::invokeMethod(pForm, "showExportStatus", Q_ARG(QString, logFileName),
                                  Q_ARG(int, LogExportNetwork), Q_ARG(QString, peer),
                                  Q_ARG(int, sendState), Q_ARG(int, 0));
        releaseFormRef(formName);
    }
}

void Gleanix::slotGetMachineConfiguration(const QString &peer, QString &fileContent, bool &isOK,
                                          QString &errInfo)
{
    isOK = m_pNC && m_pNC->getMachineConfigXml(fileContent, errInfo);
    logOutcome(
        isOK,
        [&] {
            return QStringLiteral("Get machine configuration succeeded. Peer=%1").arg(peer);
        },
        [&] {
            return QStringLiteral("Get machine configuration failed. Peer=%1, ErrInfo=%2")
                .arg(peer, errInfo);
        });
}

void Gleanix::slotCheckFileExists(const QString &peer, const QString &fileName, bool &isExists,
                                  bool &isOK, QString &errInfo)
{
    // checkFile requires this argument, but the client is not told its value.
    bool isNC = false;
    isOK = m_pNC && m_pNC->checkFile(fileName, isExists, isNC, errInfo);
    // isOK says whether the check could be made and isExists what it found, so a success line may
    // well carry IsExists=0.
    logOutcome(
        isOK,
        [&] {
            return QStringLiteral("Check file exists succeeded. Peer=%1, File=%2, IsExists=%3")
                .arg(peer, Printable(fileName), QString::number(isExists ? 1 : 0));
        },
        [&] {
            return QStringLiteral("Check file exists failed. Peer=%1, File=%2, ErrInfo=%3")
                .arg(peer, Printable(fileName), errInfo);
        });
}

void Gleanix::slotDownloadFile(const QString &peer, const QString &srcFileName, QString &dstFileName,
                               bool &dstFileNeedRemove, bool &isOK, QString &errInfo)
{
    // Nothing is deleted here. dstFileNeedRemove goes back to the caller together with the file
    // name, because the file is still to be sent when this slot returns.
    isOK = m_pNC && m_pNC->downloadFile(srcFileName, dstFileName, dstFileNeedRemove, errInfo);
    logOutcome(
        isOK,
        [&] {
            return QStringLiteral("Download file succeeded. Peer=%1, File=%2")
                .arg(peer, Printable(srcFileName));
        },
        [&] {
            return QStringLiteral("Download file failed. Peer=%1, File=%2, ErrInfo=%3")
                .arg(peer, Printable(srcFileName), errInfo);
        });
}

void Gleanix::slotGetCalibrationResult(const QString &peer, QString &fileContent, bool &isOK,
                                       QString &errInfo)
{
    isOK = m_pNC && m_pNC->getCalibrationXml(fileContent, errInfo);
    logOutcome(
        isOK,
        [&] {
            return QStringLiteral("Get calibration result succeeded. Peer=%1").arg(peer);
        },
        [&] {
            return QStringLiteral("Get calibration result failed. Peer=%1, ErrInfo=%2")
                .arg(peer, errInfo);
        });
}

void Gleanix::slotReceivedReqFile(const QString &reqFilePath)
{
    // The request is only queued, and no result goes back to the bridge. Without an NC object the
    // path is ignored.
    if (m_pNC)
        m_pNC->queueReqFile(reqFilePath);
}

void Gleanix::slotGetSkipPosition(const QString &peer, double &x, double &y, double &z, double &a,
                                  double &b, double &c, bool &isOK, QString &errInfo)
{
    isOK = m_pNC && m_pNC->getSkipPosition(x, y, z, a, b, c, errInfo);
    // The coordinates are logged in their shortest exact form, so 0.1 appears as "0.1" and the
    // logged text reads back as the very number the client received. They are used only on
    // success; the failure line leaves them out.
    logOutcome(
        isOK,
        [&] {
            return QStringLiteral(
                "Get skip position succeeded. Peer=%1, X=%2, Y=%3, Z=%4, A=%5, B=%6, C=%7")
                .arg(peer, ToShortestText(x), ToShortestText(y), ToShortestText(z),
                    ToShortestText(a), ToShortestText(b), ToShortestText(c));
        },
        [&] {
            return QStringLiteral("Get skip position failed. Peer=%1, ErrInfo=%2")
                .arg(peer, errInfo);
        });
}
