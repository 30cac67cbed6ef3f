/*
 * Turns two independent sources, a hotlink on three channel variables and the events of the alarm
 * service, into status notifications for the clients. start() sends a first ready and idle state
 * and then sets up both sources; after that the two slots drive everything. They meet in
 * reportTrackedAlarm(), which needs the alarm indicator from the hotlink and the alarm itself from
 * the service, so whichever arrives second triggers the report. A non-empty m_programName marks a
 * run that was reported as started; either the end of the program or an alarm clears it, so a run
 * is closed once.
 */
#include "SiemensStatusMonitor.h"

#include "Common.h"
#include "Log.h"
#include "NetServerBinding.h"
#include "api/FormatErrorCode.h"
#include "api/NcStatus.h"
#include "api/SiemensAPI.h"
#include "api/SiemensHotlink.h"

#include <SlAeQEventSink.h>

#include <new>

namespace {

// The hotlink delivers by position: the index of an address here is the index slotStatusHandle
// looks for, so this list and the Position constants below must change together.
const char* const StatusAddresses[] = {
    "/Channel/State/chanStatus[u1,1]",
    "/Channel/State/acProg[u1,1]",
    "/Channel/State/chanAlarm[u1,1]",
};
constexpr int ChannelStatePosition = 0;
constexpr int ProgramStatePosition = 1;
constexpr int ChannelAlarmPosition = 2;

// Values of the NC.
constexpr int ChannelReset = 0;
constexpr int ChannelInterrupted = 1;
// Arrives for a program that ran to its end as well as for a stopped one; programEnded tells them
// apart by the end counter.
constexpr int ProgramAborted = 0;
constexpr int ProgramRunning = 2;
constexpr int OpModeAuto = 2;

// Values of the alarm service.
constexpr long AlarmCame = 21;
constexpr long AttributeText = -1;
constexpr long AttributeClearInfo = -9;
// An alarm whose attribute -9 is 2 is tracked but not reported as a machine alarm.
constexpr quint16 ClearInfoNoStatus = 2;

// Status codes towards the clients.
constexpr int MachineReady = 1;
constexpr int MachineInterrupted = 2;
constexpr int MachineAlarm = 3;
constexpr int ProgramIdle = 0;
constexpr int ProgramStarted = 1;
constexpr int ProgramFinished = 2;
constexpr int ProgramCanceled = 3;

void notifyMachine(int status, const QString& alarmText = QString())
{
    NotifyMachineStatus(status, 0, alarmText, QString(), QString());
}

} // namespace

CSiemensStatusMonitor::CSiemensStatusMonitor(CSiemensAPI* api)
    : m_pApi(api)
{
}

// The hotlink goes first, so that no status delivery meets a monitor that is half taken down.
CSiemensStatusMonitor::~CSiemensStatusMonitor()
{
    m_pStatusHotlink.reset();
    // Left to the QObject parent, the sink would be deleted only after this class's members are
    // gone, and without deactivate() and fini(). The pointer is also set when a later step of
    // initAlarmHandle failed, so a partly set up sink ends here too.
    if (m_pAlarmSink) {
        m_pAlarmSink->deactivate();
        m_pAlarmSink->fini();
        delete m_pAlarmSink;
        m_pAlarmSink = nullptr;
    }
}

int CSiemensStatusMonitor::start()
{
    // The starting state goes out before the sources are set up, so that their first deliveries
    // come after it and correct it.
    if (IsServerRunning()) {
        notifyMachine(MachineReady);
        NotifyProgramStatus(ProgramIdle, 1, QString(), QString());
    }
    initAlarmHandle();
    initStatusHandle();
    return 0;
}

// Common exit of the setup steps. The sink is kept as it is; the destructor releases it.
int CSiemensStatusMonitor::failAlarmHandle(const QString& text)
{
    LogError(text);
    return NcStatus::NoNcAccess;
}

int CSiemensStatusMonitor::initAlarmHandle()
{
    // With nothrow a failed allocation gives null and takes the logged error path instead of
    // throwing out of start().
    m_pAlarmSink = new (std::nothrow) SlAeQEventSink(this, nullptr);
    if (!m_pAlarmSink)
        return failAlarmHandle(QStringLiteral("Cannot create alarm handle"));
    long rc = m_pAlarmSink->init(QStringLiteral("eng"));
    if (rc < 0)
        return failAlarmHandle(QStringLiteral("Cannot init alarm handle. ErrCode=%1").arg(rc));
    // The two attributes trackAlarm reads. They are requested for each category, so an attribute
    // that is read there has to be listed here.
    const QList<long> attributes{AttributeText, AttributeClearInfo};
    QVector<SlAeCategoryInfo> categories;
    rc = m_pAlarmSink->queryCategories(categories);
    if (rc < 0)
        return failAlarmHandle(
            QStringLiteral("Cannot qurey categories of alarm handle. ErrCode=%1").arg(rc));
    for (const SlAeCategoryInfo& category : qAsConst(categories)) {
        rc = m_pAlarmSink->setReturnAttributes(category.getCategoryId(), attributes);
        if (rc < 0)
            return failAlarmHandle(
                QStringLiteral("Cannot set attributes of alarm handle. ErrCode=%1").arg(rc));
    }
    // Connected before activate(), so that events delivered right after the activation already
    // reach the slot.
    if (!connect(m_pAlarmSink, &SlAeQEventSink::newEvent, this,
                 &CSiemensStatusMonitor::slotAlramHandle))
        return failAlarmHandle(QStringLiteral("Cannot connect signal slot for alarm handle"));
    rc = m_pAlarmSink->activate();
    if (rc < 0)
        return failAlarmHandle(QStringLiteral("Cannot activate alarm handle. ErrCode=%1").arg(rc));
    return 0;
}

int CSiemensStatusMonitor::initStatusHandle()
{
    QVector<SlCapAdviseSpec> specs;
    for (const char* address : StatusAddresses)
        specs.append(CSiemensHotlink::standardSpec(QString::fromLatin1(address)));
    return CSiemensHotlink::setUp(m_pStatusHotlink, specs,
                                  QStringLiteral("Cannot create status handle"),
                                  QStringLiteral("Cannot connect signal slot for status handle"),
                                  this, &CSiemensStatusMonitor::slotStatusHandle);
}

void CSiemensStatusMonitor::slotStatusHandle(unsigned int handleID,
                                             const QVector<HotlinkResultType>& results)
{
    if (!m_pStatusHotlink || handleID != m_pStatusHotlink->handleID() || results.isEmpty())
        return;
    SState channel;
    SState program;
    // Kept to recognise the change from no alarm to alarm. Without it, each delivery during a
    // standing alarm would report that alarm again.
    const bool hadChannelAlarm = m_channelAlarm;
    for (int i = 0; i < results.size(); ++i) {
        const HotlinkResultType& result = results.at(i);
        // One failed variable drops the whole delivery. The alarm indicator is read last, so it
        // then keeps its previous value.
        if (result.errorCode != 0) {
            LogError(QStringLiteral("Get status failed. HandleID=%1, VarName=%2, ErrCode=0x%3")
                         .arg(handleID)
                         .arg(GetFileName(result.name),
                              formatErrorCode(result.errorCode, QString())));
            return;
        }
        const QString text = result.value.toString();
        if (i == ChannelStatePosition)
            channel = {text.toInt(), result.hasValue};
        else if (i == ProgramStatePosition)
            program = {text.toInt(), result.hasValue};
        else if (i == ChannelAlarmPosition)
            m_channelAlarm = text != QLatin1String("0");
    }
    // Checked only after the indicator has been stored, so that m_channelAlarm is current when the
    // server library starts later.
    if (!IsServerRunning())
        return;
    notifyChannelState(channel);
    // The alarm service and the data service deliver independently: when the alarm's events
    // came before the indicator, the alarm is reported now, or it would never be. A program
    // that ends in the same delivery was ended by the alarm: the alarm goes first, so that
    // the program status carries its text. One that is still running is reported as such
    // before the alarm ends it.
    const bool catchUpAlarm = !hadChannelAlarm && m_channelAlarm && m_alarmId >= 0;
    // With program value 0 the alarm cancels the run first, and programEnded then finds no name
    // and sends nothing. With value 2 programStarted sets the name first, so that the alarm has a
    // run to cancel.
    const bool programEnds = program.hasValue && program.value == ProgramAborted;
    if (catchUpAlarm && programEnds)
        reportTrackedAlarm();
    notifyProgramState(program);
    if (catchUpAlarm && !programEnds)
        reportTrackedAlarm();
}

void CSiemensStatusMonitor::notifyChannelState(const SState& channel)
{
    if (!channel.hasValue)
        return;
    if (channel.value == ChannelInterrupted)
        notifyMachine(MachineInterrupted);
    else if (channel.value == ChannelReset)
        notifyMachine(MachineReady);
}

// Values other than 2 and 0 leave the run untouched, which is why a stop in the middle does not
// end it.
void CSiemensStatusMonitor::notifyProgramState(const SState& program)
{
    if (!program.hasValue)
        return;
    if (program.value == ProgramRunning)
        programStarted();
    else if (program.value == ProgramAborted)
        programEnded();
}

void CSiemensStatusMonitor::programStarted()
{
    // A program that was stopped and continued is still the same run.
    if (!m_programName.isEmpty() || m_runCanceledByAlarm || !m_pApi)
        return;
    // A mode that cannot be read counts as not AUTO.
    int opMode = -1;
    m_isAutoMode = m_pApi->readOpMode(opMode) == 0 && opMode == OpModeAuto;
    m_pApi->readNcProgEndCounter(m_progEndCounter);
    m_pApi->getSelectedProgramName(m_programName, true);
    NotifyProgramStatus(ProgramStarted, m_isAutoMode, m_programName, QString());
}

void CSiemensStatusMonitor::programEnded()
{
    // Cleared before the early return: a run canceled by an alarm has no name left, and with the
    // flag still set no later program would be reported as started.
    m_runCanceledByAlarm = false;
    if (m_programName.isEmpty() || !m_pApi)
        return;
    int endCounter = 0;
    if (m_pApi->readNcProgEndCounter(endCounter) != 0)
        endCounter = 0;
    // A counter that rose during the run means the program reached its end: started at 7, 8 now is
    // finished and 7 is canceled. A failed read counts as 0 and so as canceled.
    if (endCounter > m_progEndCounter)
        NotifyProgramStatus(ProgramFinished, m_isAutoMode, m_programName, QString());
    else
        NotifyProgramStatus(ProgramCanceled, m_isAutoMode, m_programName,
                            QStringLiteral("Program execution canceled"));
    m_programName.clear();
}

void CSiemensStatusMonitor::slotAlramHandle(const QList<SlAeEvent*>& rEventList)
{
    if (rEventList.isEmpty())
        return;
    for (const SlAeEvent* event : rEventList) {
        if (!event)
            continue;
        // A new alarm replaces the tracked one: after 10 and then 11 have come, 10 going changes
        // nothing, while 11 going clears the tracking.
        if (event->getAlarmState() == AlarmCame)
            trackAlarm(*event);
        else if (qint64(event->getAlarmId()) == m_alarmId)
            forgetAlarm();
    }
    if (!IsServerRunning())
        return;
    // Sent once, after the whole list: an alarm that comes and goes within one list is never
    // reported as an alarm.
    if (m_alarmId < 0)
        notifyMachine(MachineReady);
    else
        reportTrackedAlarm();
}

// Callers make sure that an alarm is tracked and the server library runs. When the indicator is
// not set yet, nothing is sent here, and slotStatusHandle makes up for it once the indicator
// rises.
void CSiemensStatusMonitor::reportTrackedAlarm()
{
    if (!m_channelAlarm || m_alarmAttribute9 == ClearInfoNoStatus)
        return;
    notifyMachine(MachineAlarm, m_alarmText);
    if (!m_programName.isEmpty()) {
        // The alarm ends the program: its later end sends nothing more.
        NotifyProgramStatus(ProgramCanceled, m_isAutoMode, m_programName, m_alarmText);
        // The two belong together: the empty name silences programEnded, and the flag stops
        // programStarted from taking the next delivery with value 2 for a new run.
        m_programName.clear();
        m_runCanceledByAlarm = true;
    }
}

void CSiemensStatusMonitor::trackAlarm(const SlAeEvent& event)
{
    // Goes through quint32 so that a stored id is never negative and -1 stays free for "no alarm".
    m_alarmId = qint64(quint32(event.getAlarmId()));
    m_alarmText = event.getAttribute(AttributeText).toString();
    m_alarmSourceId = event.getSourceId();
    // An attribute that does not convert to a number gives 0, and the alarm is reported.
    m_alarmAttribute9 = quint16(event.getAttribute(AttributeClearInfo).toUInt());
}

void CSiemensStatusMonitor::forgetAlarm()
{
    m_alarmId = -1;
    m_alarmText.clear();
    m_alarmSourceId = 0;
    m_alarmAttribute9 = 0;
}
