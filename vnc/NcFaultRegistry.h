#pragma once

#include "VncExport.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

// Faults on demand: makes a named operation of the platform's services (data, file,
// PI, alarm, program management, drives) fail with a code of that service, answer
// late, or, for an asynchronous one, complete with an error or be canceled, the way
// a busy, slow or refusing control does. Every stand-in asks this one registry by
// service and operation name at the start of each operation; while no fault is set
// that costs one relaxed atomic load.
//
// A fault is set from words, as the control command "nc fault" takes them:
//   SERVICE OPERATION CODE [--times N] [--delay MS] [--match TEXT]
// CODE is the service's own code, "0x" hexadecimal (its 32-bit pattern) or decimal
// (negative for the alarm service); "cancel" for the asynchronous completions; 0
// with a delay for an answer that is late but good. --times N: the next N calls that
// match fail, then the fault is gone (default: until cleared). --delay MS: the answer
// comes MS later; a synchronous data-service call gives up after its time-out with
// SL_CAP_ERR_TIMEOUT. --match TEXT: only calls whose subject (address, path, PI
// parameters, files) contains TEXT, ignoring case. The first fault that matches a
// call is the one that hits it.
//
// Process-wide; any thread may ask (the stand-ins are used from the GUI thread).
class VNC_EXPORT CNcFaultRegistry final
{
public:
    struct SFault {
        QString service;
        QString operation;
        long code = 0;
        bool cancel = false;
        int times = -1; // calls still to hit; -1: until cleared
        int delayMs = 0;
        QString match;
    };
    // What a fault does to the call it hits.
    struct SHit {
        long code = 0;
        bool cancel = false;
        int delayMs = 0;
    };

    static CNcFaultRegistry& instance();

    // True while any fault is set: a caller can skip building a subject otherwise.
    static bool armed() { return s_armed.load(std::memory_order_relaxed); }

    // The fault that hits this call, if any (counted as hit).
    static bool take(const char* service, const char* operation, const QString& subject, SHit& hit,
                     const QString& subject2 = QString())
    {
        return armed() && instance().takeArmed(service, operation, subject, subject2, hit);
    }
    // For synchronous operations: waits out a fault's delay and is true, with the
    // code, when the call is to fail.
    static bool failed(const char* service, const char* operation, long& code, const QString& subject = QString(),
                       const QString& subject2 = QString())
    {
        return armed() && instance().failArmed(service, operation, subject, subject2, code);
    }
    // Blocks the calling thread for the hit's delay, but no longer than timeoutMs, as a
    // caller waits for a slow answer; false when the answer comes too late.
    static bool answersWithin(const SHit& hit, unsigned int timeoutMs);

    // False with errInfo for words that name no operation or a bad value; nothing is set then.
    bool add(const QStringList& words, QString& errInfo);
    // Faults from a file, one per line in the words of add; blank lines and lines
    // beginning with "#" are skipped. A missing file sets nothing; a bad line sets
    // nothing and names the line.
    bool load(const QString& fileName, QString& errInfo);
    void clear();
    QVector<SFault> faults() const;
    // "SERVICE OPERATION, ..." for help texts.
    static QString operationNames();

private:
    CNcFaultRegistry() = default;

    bool takeArmed(const char* service, const char* operation, const QString& subject, const QString& subject2,
                   SHit& hit);
    bool failArmed(const char* service, const char* operation, const QString& subject, const QString& subject2,
                   long& code);
    static bool parse(const QStringList& words, SFault& fault, QString& errInfo);

    static std::atomic<bool> s_armed;
    mutable QMutex m_mutex;
    QVector<SFault> m_faults;
};
