#include "CallbackGate.h"

#include "GuiThreadCall.h"
#include "Log.h"
#include "MessagePanel.h"
#include "WakeRelay.h"

#include <QElapsedTimer>
#include <QThread>

CCallbackGate::CPass::CPass(CCallbackGate &gate)
    : m_gate(gate)
{
    // Counted before the check: a closing thread that reads no one inside has already shut
    // the door for everyone that comes later.
    m_gate.m_inside.fetchAndAddOrdered(1);
    m_entered = m_gate.m_closed.loadAcquire() == 0;
}

CCallbackGate::CPass::~CPass()
{
    m_gate.m_inside.fetchAndAddOrdered(-1);
}

CCallbackGate &CCallbackGate::instance()
{
    static CCallbackGate gate;
    return gate;
}

void CCallbackGate::open()
{
    CWakeRelay::instance().start();
    m_closed.storeRelease(0);
    CMessagePanel::instance().open();
}

bool CCallbackGate::close(QObject *receiver, int nTimeoutMs)
{
    m_closed.storeRelease(1);
    CMessagePanel::instance().close(QStringLiteral("The plug-in is shutting down"));
    const int nInside = m_inside.loadAcquire();
    // Nothing else holds a callback: it waits for the panel (woken above) or for this thread
    // (its queued call dropped here), or it runs briefly on its own. A bound all the same, so
    // that a callback stuck elsewhere shows in the log instead of hanging the shut-down.
    QElapsedTimer waited;
    waited.start();
    while (m_inside.loadAcquire() > 0 && !waited.hasExpired(nTimeoutMs)) {
        CGuiThreadCall::dropPosted(receiver);
        QThread::msleep(1);
    }
    const int nLeft = m_inside.loadAcquire();
    if (nLeft > 0) {
        // The relay keeps running: a callback still inside may yet wait for its wake-up.
        LogError(QStringLiteral("Close callback gate failed. Callbacks=%1, WaitedMs=%2, ErrInfo=%3 callbacks still inside")
                     .arg(nInside)
                     .arg(waited.elapsed())
                     .arg(nLeft));
        return false;
    }
    // Every caller has been woken: none is inside any more.
    CWakeRelay::instance().stop();
    if (nInside > 0)
        LogInfo(QStringLiteral("Close callback gate succeeded. Callbacks=%1, WaitedMs=%2").arg(nInside).arg(waited.elapsed()));
    return true;
}
