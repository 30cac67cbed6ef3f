#include "MessagePanel.h"

#include "Log.h"

namespace {

constexpr int EarlyEndKeepMs = 10000;

} // namespace

CMessagePanel &CMessagePanel::instance()
{
    static CMessagePanel panel;
    return panel;
}

void CMessagePanel::dropExpiredEarlyEnds()
{
    // Runs from the back, so that removeAt shifts only entries already checked.
    for (int i = m_earlyEnds.size() - 1; i >= 0; --i) {
        if (m_earlyEnds.at(i).keep.hasExpired())
            m_earlyEnds.removeAt(i);
    }
}

bool CMessagePanel::takeEarlyEnd(const QString &peer, unsigned long long id, QString &reason)
{
    dropExpiredEarlyEnds();
    for (int i = 0; i < m_earlyEnds.size(); ++i) {
        const CWaiter &message = m_earlyEnds.at(i).message;
        if (message.peer == peer && message.id == id) {
            reason = message.reason;
            m_earlyEnds.removeAt(i);
            return true;
        }
    }
    return false;
}

bool CMessagePanel::acquire(const QString &peer, unsigned long long id, QString &reason)
{
    QMutexLocker lock(&m_mutex);
    if (takeEarlyEnd(peer, id, reason))
        return false;
    CWaiter me{peer, id, QString(), {}};
    m_waiters.append(&me);
    if (m_busy || m_waiters.first() != &me)
        LogInfo(QStringLiteral("Handle message waits for the panel. Peer=%1, MsgId=%2")
                    .arg(peer, QString::number(id)));
    while ((m_busy || m_waiters.first() != &me) && me.reason.isEmpty() && m_closedReason.isEmpty())
        m_changed.wait(&m_mutex);
    m_waiters.removeOne(&me);
    reason = !me.reason.isEmpty() ? me.reason : m_closedReason;
    if (!reason.isEmpty()) {
        handOverLocked();
        return false;
    }
    m_changed.wakeAll();
    m_busy = true;
    m_holderPeer = peer;
    m_holderId = id;
    return true;
}

void CMessagePanel::release()
{
    QMutexLocker lock(&m_mutex);
    releaseLocked();
}

void CMessagePanel::releaseLocked()
{
    m_busy = false;
    m_holderIsNc = false;
    m_holderPeer.clear();
    m_holderId = 0;
    handOverLocked();
}

void CMessagePanel::handOverLocked()
{
    if (!m_busy && !m_waiters.isEmpty() && m_waiters.first() == &m_ncWaiter) {
        m_waiters.removeFirst();
        m_busy = true;
        m_holderIsNc = true;
        m_ncWaiter.granted();
    }
    m_changed.wakeAll();
}

bool CMessagePanel::acquireForNc(const std::function<void()> &granted)
{
    QMutexLocker lock(&m_mutex);
    if (m_busy && m_holderIsNc)
        return true;
    if (!m_busy && m_waiters.isEmpty()) {
        m_busy = true;
        m_holderIsNc = true;
        return true;
    }
    m_ncWaiter.granted = granted;
    if (!m_waiters.contains(&m_ncWaiter))
        m_waiters.append(&m_ncWaiter);
    return false;
}

void CMessagePanel::releaseNc()
{
    QMutexLocker lock(&m_mutex);
    if (m_busy && m_holderIsNc)
        releaseLocked();
}

void CMessagePanel::leaveNc()
{
    QMutexLocker lock(&m_mutex);
    m_waiters.removeOne(&m_ncWaiter);
    if (m_busy && m_holderIsNc)
        releaseLocked();
    else
        handOverLocked();
}

bool CMessagePanel::cancel(const QString &peer, unsigned long long id, const QString &reason)
{
    QMutexLocker lock(&m_mutex);
    if (m_busy && !m_holderIsNc && m_holderPeer == peer && m_holderId == id)
        return true;
    for (CWaiter *waiter : qAsConst(m_waiters)) {
        if (waiter->peer == peer && waiter->id == id && waiter->reason.isEmpty()) {
            waiter->reason = reason;
            m_changed.wakeAll();
            return false;
        }
    }
    dropExpiredEarlyEnds();
    m_earlyEnds.append({CWaiter{peer, id, reason, {}}, QDeadlineTimer(EarlyEndKeepMs)});
    return false;
}

bool CMessagePanel::waitUntilClosed(int timeoutMs)
{
    QMutexLocker lock(&m_mutex);
    const QDeadlineTimer deadline(timeoutMs);
    while (m_closedReason.isEmpty()) {
        if (!m_changed.wait(&m_mutex, deadline))
            break;
    }
    return !m_closedReason.isEmpty();
}

QString CMessagePanel::endedByPanelText()
{
    return QStringLiteral("Message closed unanswered: the panel ended it");
}

void CMessagePanel::close(const QString &reason)
{
    QMutexLocker lock(&m_mutex);
    // A message that already holds the panel keeps it; only waiting and new ones are turned away.
    m_closedReason = reason;
    m_changed.wakeAll();
}

void CMessagePanel::open()
{
    QMutexLocker lock(&m_mutex);
    m_closedReason.clear();
    m_earlyEnds.clear();
}
