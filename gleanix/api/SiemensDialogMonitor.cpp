/*
 * Serves the part program's questions to the operator, from the raised request flag to the written
 * answer. A hotlink delivery only reports the flag's level to m_trigger, which asks
 * isRequestWaiting for the present state and has serveRequest do the work. serveRequest must win
 * the shared message panel before processDialog reads, shows and answers the question. If the
 * panel is taken, the request is deferred and panelGranted resumes it from the event loop.
 */
#include "SiemensDialogMonitor.h"

#include "Common.h"
#include "Log.h"
#include "MessagePanel.h"
#include "api/FormatErrorCode.h"
#include "api/SiemensAPI.h"
#include "api/SiemensHotlink.h"
#include "api/SiemensNC.h"

namespace {

const char RequestFlagAddress[] = "/NC/_N_NC_GD3_ACX/TVX_DIALOG_VINT[1]";
constexpr int RequestWaiting = 1;

} // namespace

CSiemensDialogMonitor::CSiemensDialogMonitor(CSiemensAPI* api, CSiemensNC* nc)
    : m_pApi(api)
    , m_pNc(nc)
    , m_trigger([this] { return isRequestWaiting(); }, [this] { return serveRequest(); },
                int(SlCapData::standardUpdateRate()))
{
}

// The panel is shared by the whole process and may still hold the callback from serveRequest,
// which captures this, so the monitor signs off before it goes.
CSiemensDialogMonitor::~CSiemensDialogMonitor()
{
    CMessagePanel::instance().leaveNc();
}

int CSiemensDialogMonitor::start()
{
    initDialogHandle();
    return 0;
}

int CSiemensDialogMonitor::initDialogHandle()
{
    return CSiemensHotlink::setUp(
        m_pDialogHotlink, {CSiemensHotlink::standardSpec(QString::fromLatin1(RequestFlagAddress))},
        QStringLiteral("Cannot create dialog handle"),
        QStringLiteral("Cannot connect signal slot for dialog handle"), this,
        &CSiemensDialogMonitor::slotDialogHandle);
}

void CSiemensDialogMonitor::slotDialogHandle(unsigned int handleID,
                                             const QVector<HotlinkResultType>& results)
{
    // One variable is watched, so the first record is the whole delivery.
    if (!m_pDialogHotlink || handleID != m_pDialogHotlink->handleID() || results.isEmpty())
        return;
    const HotlinkResultType& result = results.first();
    if (result.errorCode != 0) {
        LogError(QStringLiteral("Get dialog state failed. HandleID=%1, VarName=%2, ErrCode=0x%3")
                     .arg(handleID)
                     .arg(GetFileName(result.name), formatErrorCode(result.errorCode, QString())));
        return;
    }
    // A delivery without a value leaves the trigger as it was. Text that is no number converts to
    // 0 and so counts as no request, as does the 2 of an answered question.
    if (result.hasValue)
        m_trigger.reported(result.value.toString().toInt() == RequestWaiting);
}

// Reads the flag afresh instead of relying on the last delivery. A failed read counts as no
// request.
bool CSiemensDialogMonitor::isRequestWaiting()
{
    int flag = 0;
    return m_pApi && m_pApi->readInt(QString::fromLatin1(RequestFlagAddress), flag) == 0
           && flag == RequestWaiting;
}

CHandshakeTrigger::EOutcome CSiemensDialogMonitor::serveRequest()
{
    // Queued, so that panelGranted runs from the event loop and not inside the panel's own call;
    // with this as context, Qt drops the call if the monitor is gone by then.
    const auto granted = [this] {
        QMetaObject::invokeMethod(this, [this] { panelGranted(); }, Qt::QueuedConnection);
    };
    if (!CMessagePanel::instance().acquireForNc(granted)) {
        // A deferred request can come here repeatedly; the flag keeps the log to one line per
        // wait.
        if (!m_waitingForPanel)
            LogInfo(QStringLiteral("Process dialog waits for the panel"));
        m_waitingForPanel = true;
        return CHandshakeTrigger::EOutcome::Deferred;
    }
    m_waitingForPanel = false;
    // Blocks until the operator has answered. The panel is given back afterwards whatever the
    // outcome, otherwise a failed question would keep the clients' boxes out.
    const CHandshakeTrigger::EOutcome outcome = processDialog();
    CMessagePanel::instance().releaseNc();
    return outcome;
}

void CSiemensDialogMonitor::panelGranted()
{
    // A poll may have found the panel free first and be showing the question already.
    if (m_trigger.isServing())
        return;
    m_waitingForPanel = false;
    m_trigger.check();
    // Served questions have given the panel back; when the part program took its question
    // back while it waited, the panel is still held here and goes on.
    CMessagePanel::instance().releaseNc();
}

// Reads the question, shows it and writes the answer, in that order. Each failure returns before
// the later steps, so a question that could not be shown gets no answer written to the NC.
CHandshakeTrigger::EOutcome CSiemensDialogMonitor::processDialog()
{
    using EOutcome = CHandshakeTrigger::EOutcome;
    if (!m_pApi || !m_pNc)
        return EOutcome::Failed;
    int type = 0;
    int style = 0;
    QString messageText;
    QString inputName;
    const int readCode = m_pApi->readDialogRequest(type, style, messageText, inputName);
    if (readCode != 0) {
        LogError(QStringLiteral("Get dialog data failed. ErrCode=%1").arg(readCode));
        return EOutcome::Failed;
    }
    int clickedButton = 0;
    QString inputValue;
    QString errInfo;
    if (!m_pNc->showMessageBox(QStringLiteral("CNC program"), 0, type, style, messageText,
                               inputName, clickedButton, inputValue, errInfo)) {
        LogError(QStringLiteral("Process dialog failed. ErrInfo=%1").arg(errInfo));
        return EOutcome::Failed;
    }
    const int writeCode = m_pApi->writeDialogAnswer(clickedButton, inputValue);
    if (writeCode != 0) {
        LogError(QStringLiteral("Set dialog data failed. ErrCode=%1").arg(writeCode));
        return EOutcome::Failed;
    }
    LogInfo(QStringLiteral(
                "Process dialog succeeded. ClickedButton=%1, InputName=%2, InputValue=%3")
                .arg(clickedButton)
                .arg(inputName, inputValue));
    return EOutcome::Answered;
}
