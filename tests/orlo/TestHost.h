#pragma once

#include "OrloNetServer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

// Stands in for the plug-in behind the 16 callbacks: plain C functions
// that record every call and answer what the test configured. One per
// process, like the plug-in's bridge.
class CTestHost final {
public:
    struct CCall {
        QString peer;
        QStringList args;
    };
    struct CAnswer {
        bool ok = true;
        QString errInfo;
    };

    static CTestHost& instance();

    void reset();
    void** table();

    void setAnswer(int callback, bool ok, const QString& errInfo);
    CAnswer answer(int callback) const;

    // Values the callbacks hand back.
    struct CValues {
        QList<double> readValues;
        QString document;
        bool fileExists = false;
        QString downloadPath;
        bool downloadNeedRemove = false;
        // When set, the download's file is replaced by a link to this file once the host
        // has answered: the swap an attacker makes between the host's check and the send.
        QString downloadSwapTo;
        int clickedButton = 0;
        QString inputValue;
        double skip[6] = {};
        // When set, an accepted read-variable request is answered at once as the
        // plug-in would: its result file (content autoAnswer) lands in this
        // folder and the request file goes away.
        QString autoAnswerDir;
        QByteArray autoAnswer;
        // When set as well, the request fails instead, with this reason.
        QString failReason;
    };
    // The test sets the values and the server's threads read them, handed over through
    // sockets and other processes that no race checker sees: every access holds the lock,
    // until the end of the full expression that makes it.
    class CValuesAccess final {
    public:
        CValuesAccess(QMutex& mutex, CValues& values) : m_lock(&mutex), m_values(values) {}
        CValues* operator->() const { return &m_values; }

    private:
        QMutexLocker m_lock;
        CValues& m_values;
    };
    CValuesAccess values();

    void record(int callback, const QString& peer, const QStringList& args);
    QList<CCall> calls(int callback) const;
    int count(int callback) const;

    // SendMsg and SelectProgram wait while held, until released.
    void holdMessages() { hold(ORLO_CB_SEND_MSG); }
    void hold(int callback);
    void releaseMessages();
    void waitWhileHeld(int callback);

private:
    CTestHost() = default;

    mutable QMutex m_mutex;
    QWaitCondition m_released;
    int m_held = -1; // the callback held, -1 for none
    QMap<int, CAnswer> m_answers;
    QMap<int, QList<CCall>> m_calls;
    CValues m_values;
};
