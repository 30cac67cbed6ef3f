#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

// The operator panel shows one client's message box at a time. A second client's message
// waits here, on the server library's thread, never in the GUI thread, until the panel is
// free; it gives up when its call ends first (the client cancelled it or its deadline passed)
// or when the plug-in shuts down. Messages are shown in the order they arrived.
class CMessagePanel final
{
public:
    static CMessagePanel &instance();

    // True once the panel is this message's; false with the reason when its call ended first.
    bool acquire(const QString &peer, unsigned long long id, QString &reason);
    void release();
    // The call of (peer, id) ended before it was answered: a waiting message gives up at once.
    // True when that message holds the panel, so that its box is to be closed.
    bool cancel(const QString &peer, unsigned long long id, const QString &reason);
    // Until open again, every waiting and every new message gives up with the reason.
    void close(const QString &reason);
    void open();

private:
    CMessagePanel() = default;

    struct CWaiter
    {
        QString peer;
        unsigned long long id = 0;
        QString reason; // set when its call ended
    };
    // A call may end in the moment between the library handing over its message and the
    // message starting to wait; such an end is kept a while for it.
    struct CEarlyEnd
    {
        CWaiter message;
        QDeadlineTimer keep;
    };

    void dropExpiredEarlyEnds();
    bool takeEarlyEnd(const QString &peer, unsigned long long id, QString &reason);

    QMutex m_mutex;
    QWaitCondition m_changed;
    QList<CWaiter *> m_waiters;     // guarded by m_mutex, oldest first
    QList<CEarlyEnd> m_earlyEnds;   // guarded by m_mutex
    bool m_busy = false;            // guarded by m_mutex
    QString m_holderPeer;           // guarded by m_mutex
    unsigned long long m_holderId = 0; // guarded by m_mutex
    QString m_closedReason;         // guarded by m_mutex
};
