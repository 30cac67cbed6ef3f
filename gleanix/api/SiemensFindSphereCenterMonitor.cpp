/*
 * Brings the progress and result of the find-sphere-center program from the NC to the screen.
 * Hotlink deliveries of the state take two ways: running states go straight to showState, while
 * the finished state is left to m_trigger, which confirms it through isResultWaiting and has
 * processResult fetch the centre. processResult and the slot share m_lastState, which lets the
 * slot recognise the 0 that processResult itself caused.
 */
#include "api/SiemensFindSphereCenterMonitor.h"

#include "Common.h"
#include "Log.h"
#include "api/FormatErrorCode.h"
#include "api/SiemensAPI.h"
#include "api/SiemensHotlink.h"
#include "api/SiemensNC.h"

namespace {

const char StateAddress[] = "/NC/_N_NC_GD3_ACX/TVX_FINDSPHERE[4]";
constexpr int StateFinished = 2;
constexpr int StateIdle = 0;

} // namespace

CSiemensFindSphereCenterMonitor::CSiemensFindSphereCenterMonitor(CSiemensAPI* api, CSiemensNC* nc)
    : m_pApi(api)
    , m_pNc(nc)
    , m_trigger([this] { return isResultWaiting(); }, [this] { return processResult(); },
                int(SlCapData::standardUpdateRate()))
{
}

CSiemensFindSphereCenterMonitor::~CSiemensFindSphereCenterMonitor() = default;

int CSiemensFindSphereCenterMonitor::start()
{
    initSphereHandle();
    return 0;
}

int CSiemensFindSphereCenterMonitor::initSphereHandle()
{
    return CSiemensHotlink::setUp(
        m_pSphereHotlink, {CSiemensHotlink::standardSpec(QString::fromLatin1(StateAddress))},
        QStringLiteral("Cannot create findspherecenter handle"),
        QStringLiteral("Cannot connect signal slot for findspherecenter handle"), this,
        &CSiemensFindSphereCenterMonitor::slotHotlinkResult);
}

void CSiemensFindSphereCenterMonitor::slotHotlinkResult(unsigned int handleID,
                                                        const QVector<HotlinkResultType>& results)
{
    if (!m_pSphereHotlink || handleID != m_pSphereHotlink->handleID() || results.isEmpty())
        return;
    const HotlinkResultType& result = results.first();
    if (result.errorCode != 0) {
        LogError(QStringLiteral("Get findspherecenter state failed. HandleID=%1, VarName=%2, ErrCode=0x%3")
                     .arg(handleID)
                     .arg(GetFileName(result.name), formatErrorCode(result.errorCode, QString())));
        return;
    }
    if (!result.hasValue)
        return;
    const int state = result.value.toString().toInt();
    m_trigger.reported(state == StateFinished);
    // The finished state is shown by processResult together with its coordinates, and m_lastState
    // is set there too.
    if (state == StateFinished)
        return;
    const int previous = m_lastState;
    // After 2, a delivered 0 is stored but not shown, so the coordinates stay visible; 2 followed
    // by 1 is shown. Since the 0 is stored, a further 0 would be passed on again.
    m_lastState = state;
    // The 0 after a result is Gleanix's own reset: the result stays on the screen. Only that 0:
    // when a new run sets 1 before the reset has been delivered, the 1 must still be shown.
    if (previous != StateFinished || state != StateIdle)
        showState(state, 0, 0, 0);
}

// Asks the NC for the present state, because the delivered one may be outdated. A failed read
// counts as no result.
bool CSiemensFindSphereCenterMonitor::isResultWaiting()
{
    double state = 0;
    return m_pApi && m_pApi->readDouble(QString::fromLatin1(StateAddress), state) == 0
           && state == StateFinished;
}

CHandshakeTrigger::EOutcome CSiemensFindSphereCenterMonitor::processResult()
{
    using EOutcome = CHandshakeTrigger::EOutcome;
    LogInfo(QStringLiteral("Execute findspherecenter program succeeded"));
    if (!m_pApi)
        return EOutcome::Failed;
    double x = 0;
    double y = 0;
    double z = 0;
    // The coordinates must be read before the state is reset: the 0 lets the part program start
    // its next run, which may replace them.
    const int readCode = m_pApi->readFindSphereResult(x, y, z);
    if (readCode != 0) {
        LogError(QStringLiteral("Get findspherecenter result failed. ErrCode=%1").arg(readCode));
        return EOutcome::Failed;
    }
    // Set before the write, so that the delivery of the 0 finds the finished state as its
    // predecessor and is not shown as an empty result.
    m_lastState = StateFinished;
    const int writeCode = m_pApi->writeFindSphereState(StateIdle);
    if (writeCode != 0) {
        LogError(QStringLiteral("Set findspherecenter state failed. ErrCode=%1").arg(writeCode));
        return EOutcome::Failed;
    }
    // Reached only after a successful reset; if reading or resetting fails, the screen is not
    // updated here.
    showState(StateFinished, x, y, z);
    return EOutcome::Answered;
}

void CSiemensFindSphereCenterMonitor::showState(int state, double x, double y, double z)
{
    if (m_pNc)
        m_pNc->showFindSphereCenter(state, x, y, z);
}
