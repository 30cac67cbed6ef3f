/*
 * Fills a list with the current log and carries out log exports, reporting both in a two-part
 * status bar. Softkey functions arrive in onFunction, which either rebuilds the list or opens the
 * modal export screen. The choice that screen returns goes through exportFiles, which handles one
 * file at a time: a USB copy runs here to its end, a network export is only handed over. Progress
 * and outcome of a copy pass through showExportStatus, which is also where outcomes get logged.
 */
#include "form/GleanixFormLog.h"

#include "ClientRegistry.h"
#include "Common.h"
#include "Log.h"
#include "NetServerBinding.h"
#include "form/LogExportInfo.h"

#include <SlGfwHmiDialog.h>
#include <SlGfwListWidget.h>
#include <SlQFileSvc.h>

#include <QGridLayout>

#include <limits>

namespace {

const char ExportArgs[] =
    "-slgfwprop1 formLogExport.propCaption=%1 -slgfwprop2 formLogExport.propBackScreen=%2";

// A network target is shown as address:port; anything that is not a peer text
// is shown as it came.
QString destinationText(int exportKind, const QString &target)
{
    ClientInfo peer;
    if (exportKind == LogExportInfo::NetworkClients && ParsePeer(target, peer))
        return QStringLiteral("%1:%2").arg(peer.address).arg(peer.port);
    return target;
}

QString errorCodeText(int errorCode)
{
    // The cast shows a negative code as its 32-bit pattern: -1 becomes 0xffffffff, 5 becomes 0x5.
    return QStringLiteral("0x") + QString::number(static_cast<quint32>(errorCode), 16);
}

} // namespace

GleanixFormLog::GleanixFormLog(QWidget *parent, const QString &name, Qt::WindowFlags flags)
    : SlGfwDialogForm(parent, name, flags)
{
    setGeometricNavigationEnabled(false);
    m_pList = new SlGfwListWidget(this);
    auto *pLayout = new QGridLayout(this);
    pLayout->addWidget(m_pList, 1, 1, 1, 1);
    setCaptionBarElementCount(1);
    setCaptionBarElementText(QStringLiteral("Gleanix - Log"), 0);
    // Element 0, on the left, carries the message and element 1, on the right, the row count;
    // refreshLog and showExportStatus write to these fixed indexes.
    setStatusBarElementCount(2);
    setStatusBarVisible(true);
    setStatusBarElementAlignment(Qt::AlignLeft, 0);
    setStatusBarElementAlignment(Qt::AlignRight, 1);
}

GleanixFormLog::~GleanixFormLog() = default;

void GleanixFormLog::attachedToScreen(const QString &screenName)
{
    if (m_refreshOnAttach)
        refreshLog();
    SlGfwDialogForm::attachedToScreen(screenName);
}

void GleanixFormLog::onFunction(const QString &name, const QString &args, bool &handled)
{
    if (name == QLatin1String("refreshLog")) {
        refreshLog();
        handled = true;
    } else if (name == QLatin1String("exportLog")) {
        exportLog();
        handled = true;
    }
    if (!handled)
        SlGfwDialogForm::onFunction(name, args, handled);
}

void GleanixFormLog::refreshLog()
{
    if (!m_pList)
        return;
    // takeItem removes the item from the list and leaves it to the caller, hence the delete.
    // Emptying the list before the read means a failed read doesn't leave the previous lines
    // standing as if current.
    while (m_pList->count() > 0)
        delete m_pList->takeItem(0);
    QStringList lines;
    const bool bRead = ReadLogFile(lines);
    // Lines are written escaped; a file from elsewhere is shown so too. The read is a bounded
    // tail already, so nothing is cut here.
    for (const QString &line : qAsConst(lines))
        m_pList->insertItem(m_pList->count(), Printable(line, std::numeric_limits<int>::max()));
    setStatusBarElementText(bRead ? QStringLiteral("Refresh log succeeded") : QStringLiteral("Refresh log failed"), 0);
    setStatusBarElementText(QStringLiteral("Rows %1").arg(lines.size()), 1);
    m_pList->scrollToBottom();
}

void GleanixFormLog::exportLog()
{
    // Stays false until the export is through, so an attach in between neither rebuilds the list
    // nor replaces the export message in the status bar with the refresh message.
    m_refreshOnAttach = false;
    if (SlGfwHmiDialog *pDialog = dialog()) {
        const QVariant result = pDialog->execModalScreen(
            QStringLiteral("screenLogExport"),
            QString::fromLatin1(ExportArgs).arg(QStringLiteral("Export Log File"), QStringLiteral("screenLog")));
        // A result that holds no LogExportInfo, such as an invalid one, ends the export without
        // any copy or message.
        if (result.isValid() && result.canConvert<LogExportInfo>())
            exportFiles(result.value<LogExportInfo>());
    }
    m_refreshOnAttach = true;
}

void GleanixFormLog::exportFiles(const LogExportInfo &info)
{
    for (const QString &file : info.files) {
        const QString filePath = file.trimmed();
        if (info.exportKind == LogExportInfo::UsbStick)
            copyToUsb(filePath, info.usbTargets);
        else if (info.exportKind == LogExportInfo::NetworkClients)
            NotifyLogFile(filePath, info.clients);
    }
}

void GleanixFormLog::copyToUsb(const QString &filePath, const QList<QPair<QString, QString>> &targets)
{
    SlQFileSvc fileSvc;
    fileSvc.init();
    for (const auto &target : targets) {
        const QString &folder = target.first;
        const QString &displayPath = target.second;
        showExportStatus(filePath, LogExportInfo::UsbStick, displayPath, Exporting, 0);
        // Starts as false, so the folder is created unless the service reports that it exists.
        bool bExists = false;
        fileSvc.exist(folder, bExists);
        if (!bExists) {
            const long code = fileSvc.createFolder(folder, true);
            if (code != 0) {
                showExportStatus(filePath, LogExportInfo::UsbStick, displayPath, ExportFailed, static_cast<int>(code));
                // Leaves the loop rather than the method, so fini still runs. The remaining
                // targets of this file are skipped, whereas a failed copy below goes on to the
                // next target.
                break;
            }
        }
        const long code = fileSvc.copyFile(filePath, folder + QLatin1Char('/') + GetFileName(filePath), true);
        showExportStatus(filePath, LogExportInfo::UsbStick, displayPath, code != 0 ? ExportFailed : ExportSucceeded,
                         static_cast<int>(code));
    }
    fileSvc.fini();
}

void GleanixFormLog::showExportStatus(const QString &logFileName, int exportKind, const QString &peer,
                                      int sendState, int errorCode)
{
    const QString fileName = GetFileName(logFileName);
    const QString destination = destinationText(exportKind, peer);
    QString message;
    switch (sendState) {
    case Exporting:
        message = QStringLiteral("Exporting %1 to %2").arg(fileName, destination);
        break;
    case ExportSucceeded:
        message = QStringLiteral("Export %1 to %2 succeeded").arg(fileName, destination);
        LogInfo(message);
        break;
    case ExportFailed:
        // Code 0 means that no reason is known, so the parenthesis is dropped; code 5 gives
        // "failed (0x5)".
        message = errorCode != 0
            ? QStringLiteral("Export %1 to %2 failed (%3)").arg(fileName, destination, errorCodeText(errorCode))
            : QStringLiteral("Export %1 to %2 failed").arg(fileName, destination);
        LogError(message);
        break;
    // An unknown state logs nothing and leaves the message empty, which clears the status bar.
    default:
        break;
    }
    setStatusBarElementText(message, 0);
    setStatusBarElementText(QString(), 1);
}
