#include "SiemensTvxResultMonitor.h"

#include "Common.h"
#include "Log.h"
#include "NetServerBinding.h"
#include "api/FormatErrorCode.h"
#include "api/NcStatus.h"
#include "api/SiemensAPI.h"
#include "api/SiemensHotlink.h"
#include "api/SiemensNC.h"
#include "cfg/AppCfg.h"

namespace {

const char TvxFileAddress[] = "/NC/_N_NC_GD3_ACX/TVX_FILE";
constexpr int CollectionWaiting = 1;
// Collections within one second beyond the first; a part program needs far longer per result.
constexpr int MaxSameSecond = 999;
constexpr long NoFreeJournalName = -84;

// The caller passes the mode in, so that the folder and the later decision to send rest on the
// same answer.
QString journalFolder(bool serverMode)
{
    return serverMode ? GetServerJournalDir()
                      : QStringLiteral("%1/Journal").arg(CAppCfg::instance().GetTarget());
}

} // namespace

CSiemensTvxResultMonitor::CSiemensTvxResultMonitor(CSiemensAPI* api, CSiemensNC* nc)
    : m_pApi(api)
    , m_pNc(nc)
    , m_trigger([this] { return isCollectionWaiting(); },
                [this] {
                    return handleResultFile() == 0 ? CHandshakeTrigger::EOutcome::Answered
                                                   : CHandshakeTrigger::EOutcome::Failed;
                },
                int(SlCapData::standardUpdateRate()))
{
}

// Defined here because the unique_ptr member needs the complete CSiemensHotlink, which the header
// only declares.
CSiemensTvxResultMonitor::~CSiemensTvxResultMonitor() = default;

int CSiemensTvxResultMonitor::start()
{
    // The file is prepared before the subscription, since a 1 may be delivered as soon as the
    // hotlink stands. A failure here does not prevent the subscription.
    ensureResultFile();
    initResultFileHandle();
    return 0;
}

long CSiemensTvxResultMonitor::ensureFolder(const QString& folder)
{
    bool isExists = false;
    // A failed query is treated like a missing folder: the creation is tried, and its code is the
    // one the caller gets.
    if (m_pApi->exists(folder, isExists) == 0 && isExists)
        return 0;
    return m_pApi->createFolder(folder);
}

int CSiemensTvxResultMonitor::ensureResultFile()
{
    if (!m_pApi)
        return NcStatus::NoNcAccess;
    const QString file = CAppCfg::instance().GetResultFile().trimmed();
    const QString folder = NormalizePath(GetFileDirectory(file).trimmed()).trimmed();
    // The folder comes first because the file is created in it. An empty setting skips its step
    // and is no error.
    if (!folder.isEmpty()) {
        const long code = ensureFolder(folder);
        if (code != 0) {
            LogError(QStringLiteral("Cannot create TVX result folder. Folder=%1, ErrCode=%2")
                         .arg(folder, formatErrorCode(code)));
            return int(code);
        }
    }
    if (!file.isEmpty()) {
        bool isExists = false;
        if (m_pApi->exists(file, isExists) != 0 || !isExists) {
            const long code = m_pApi->createFile(file);
            if (code != 0) {
                LogError(QStringLiteral("Cannot create TVX result file. File=%1, ErrCode=%2")
                             .arg(file, formatErrorCode(code)));
                return int(code);
            }
        }
    }
    return 0;
}

int CSiemensTvxResultMonitor::initResultFileHandle()
{
    return CSiemensHotlink::setUp(
        m_pResultFileHotlink, {CSiemensHotlink::standardSpec(QString::fromLatin1(TvxFileAddress))},
        QStringLiteral("Cannot create TVX result file handle"),
        QStringLiteral("Cannot connect signal slot for TVX result file handle"), this,
        &CSiemensTvxResultMonitor::slotHotlinkResult);
}

void CSiemensTvxResultMonitor::slotHotlinkResult(unsigned int handleID,
                                                 const QVector<HotlinkResultType>& results)
{
    if (!m_pResultFileHotlink || handleID != m_pResultFileHotlink->handleID()
        || results.isEmpty())
        return;
    const HotlinkResultType& result = results.first();
    if (result.errorCode != 0) {
        LogError(QStringLiteral(
                     "Get TVX result file state failed. HandleID=%1, VarName=%2, ErrCode=0x%3")
                     .arg(handleID)
                     .arg(GetFileName(result.name), formatErrorCode(result.errorCode, QString())));
        return;
    }
    // 0 is also what the collection itself writes back: nothing to do then.
    if (result.hasValue)
        m_trigger.reported(result.value.toString().toInt() == CollectionWaiting);
}

bool CSiemensTvxResultMonitor::isCollectionWaiting()
{
    int value = 0;
    return m_pApi && m_pApi->readTvxFile(value) == 0 && value == CollectionWaiting;
}

long CSiemensTvxResultMonitor::freeJournalBase(const QString& folder, QString& base)
{
    const QString stamp = CurrentDateTimeString(QStringLiteral("yyyyMMddhhmmss"));
    for (int n = 0; n <= MaxSameSecond; ++n) {
        const QString name = QStringLiteral("Tarvex%1%2.cn")
                                 .arg(stamp, n == 0 ? QString()
                                                    : QStringLiteral("_%1").arg(n, 3, 10, QLatin1Char('0')));
        base = QStringLiteral("%1/%2").arg(folder, name);
        // The server library moves the journal files its clients have received into "sent".
        const QStringList taken{base + QLatin1Char('a'), base + QLatin1Char('p'),
                                QStringLiteral("%1/sent/%2a").arg(folder, name)};
        bool isFree = true;
        for (const QString& path : taken) {
            bool isExists = false;
            const long code = m_pApi->exists(path, isExists);
            if (code != 0)
                return code;
            isFree = isFree && !isExists;
        }
        if (isFree)
            return 0;
    }
    return NoFreeJournalName;
}

int CSiemensTvxResultMonitor::handleResultFile()
{
    if (!m_pApi)
        return NcStatus::NoNcAccess;
    const QString resultFile = CAppCfg::instance().GetResultFile();
    const bool serverMode = IsServerRunning();
    const QString folder = journalFolder(serverMode);
    long code = ensureFolder(folder);
    if (code != 0) {
        LogError(QStringLiteral(
                     "Handle TVX result file failed. ErrInfo=Cannot create folder %1, ErrCode=%2")
                     .arg(folder, formatErrorCode(code)));
        return int(code);
    }
    QString base;
    code = freeJournalBase(folder, base);
    if (code != 0) {
        LogError(QStringLiteral("Handle TVX result file failed. ErrInfo=Cannot find a free journal "
                                "name in %1, ErrCode=%2")
                     .arg(folder, formatErrorCode(code)));
        return int(code);
    }
    const QString partFile = base + QLatin1Char('p');
    const QString journalFile = base + QLatin1Char('a');
    code = m_pApi->copyFile(resultFile, partFile);
    if (code != 0) {
        LogError(QStringLiteral("Handle TVX result file failed. ErrInfo=Cannot copy result file "
                                "%1 to %2, ErrCode=%3")
                     .arg(resultFile, partFile, formatErrorCode(code)));
        return int(code);
    }
    const int resetCode = m_pApi->writeTvxFile(0);
    if (resetCode != 0)
        LogWarning(QStringLiteral("Handle TVX result file failed. ErrInfo=Cannot set TVX_FILE to "
                                  "0, ErrCode=%1")
                       .arg(resetCode));
    code = m_pApi->moveFile(partFile, journalFile);
    if (code != 0) {
        LogError(QStringLiteral("Handle TVX result file failed. ErrInfo=Cannot rename result file "
                                "%1 to %2, ErrCode=%3")
                     .arg(partFile, journalFile, formatErrorCode(code)));
        return int(code);
    }
    LogInfo(QStringLiteral("Handle TVX result file succeeded. ResultFile=%1").arg(journalFile));
    if (serverMode)
        sendJournal(journalFile);
    return resetCode;
}

// Called with the renamed file only. When the notification reports failure, the log and the status
// bar say so, and the journal file stays in its folder.
void CSiemensTvxResultMonitor::sendJournal(const QString& journalFile)
{
    showStatus(QStringLiteral("Sending journal file to NC Server"));
    const bool sent = NotifyJournal(journalFile);
    if (!sent)
        LogError(QStringLiteral(
                     "Send TVX result file failed. ResultFile=%1, ErrInfo=No available clients")
                     .arg(GetFileName(journalFile)));
    showStatus(sent ? QStringLiteral("Waiting for NC Server to analyze data")
                    : QStringLiteral("Send journal file to NC Server failed"));
}

// Without a facade the text is dropped and the collection goes on as usual.
void CSiemensTvxResultMonitor::showStatus(const QString& text)
{
    if (m_pNc)
        m_pNc->setReportFormStatusBarText(text);
}
