#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <functional>

// The operator panel shows one question at a time: a client's message box or the part
// program's question. A client's message that finds the panel taken waits here, on the server
// library's thread, never in the GUI thread, until the panel is free; it gives up when its
// call ends first (the client cancelled it or its deadline passed) or when the plug-in shuts
// down. The part program's question is asked from the GUI thread, which must not wait: it takes
// its place in the same queue and is told when the panel is its own. Questions are shown in
// the order they arrived.
class CMessagePanel final
{
public:
    static CMessagePanel &instance();

    // The part program's question (GUI thread). True when the panel is its own (now or
    // already). Otherwise it is queued, once, and granted is called, on whichever thread frees
    // the panel and with the panel locked (so it must only post), when the panel has become
    // its own.
    bool acquireForNc(const std::function<void()> &granted);
    // The part program's question gives the panel back, when it holds it.
    void releaseNc();
    // Neither holds the panel nor waits for it any longer (its asker goes away).
    void leaveNc();

    // True once the panel is this message's; false with the reason when its call ended first.
    bool acquire(const QString &peer, unsigned long long id, QString &reason);
    void release();
    // The call of (peer, id) ended before it was answered: a waiting message gives up at once.
    // True when that message holds the panel, so that its box is to be closed.
    bool cancel(const QString &peer, unsigned long long id, const QString &reason);
    // Until open again, every waiting and every new message gives up with the reason.
    void close(const QString &reason);
    void open();
    // True once closed, false when timeoutMs passed first.
    bool waitUntilClosed(int timeoutMs);

    // The errInfo of a box that the panel ended without an answer, which the operator
    // interface does as it closes.
    static QString endedByPanelText();

private:
    CMessagePanel() = default;

    struct CWaiter
    {
        QString peer;
        unsigned long long id = 0;
        QString reason; // set when its call ended
        std::function<void()> granted; // set for the part program's question only
    };
    // A call may end in the moment between the library handing over its message and the
    // message starting to wait; such an end is kept a while for it.
    struct CEarlyEnd
    {
        CWaiter message;
        QDeadlineTimer keep;
    };

    // With the panel free and the part program's question first in the queue, it is granted.
    void handOverLocked();
    void releaseLocked();
    void dropExpiredEarlyEnds();
    bool takeEarlyEnd(const QString &peer, unsigned long long id, QString &reason);

    QMutex m_mutex;
    QWaitCondition m_changed;
    QList<CWaiter *> m_waiters;     // guarded by m_mutex, oldest first
    QList<CEarlyEnd> m_earlyEnds;   // guarded by m_mutex
    CWaiter m_ncWaiter;             // guarded by m_mutex; queued when in m_waiters
    bool m_busy = false;            // guarded by m_mutex
    bool m_holderIsNc = false;      // guarded by m_mutex
    QString m_holderPeer;           // guarded by m_mutex
    unsigned long long m_holderId = 0; // guarded by m_mutex
    QString m_closedReason;         // guarded by m_mutex
};
