#include "CallbackGate.h"

#include "MessagePanel.h"
#include "WakeRelay.h"

#include <QCoreApplication>
#include <QEvent>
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

void CCallbackGate::close(QObject *receiver)
{
    m_closed.storeRelease(1);
    CMessagePanel::instance().close(QStringLiteral("The plug-in is shutting down"));
    // Nothing else holds a callback: it waits for the panel (woken above) or for this thread
    // (its queued call dropped here), or it runs briefly on its own.
    while (m_inside.loadAcquire() > 0) {
        QCoreApplication::removePostedEvents(receiver, QEvent::MetaCall);
        QThread::msleep(1);
    }
    // Every caller has been woken: none is inside any more.
    CWakeRelay::instance().stop();
}
