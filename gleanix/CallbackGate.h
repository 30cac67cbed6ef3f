#pragma once

#include <QAtomicInt>

class QObject;

// Accounts for the server library's threads inside the bridge's callbacks, so that none is
// left in the plug-in when the library is stopped and unloaded. A callback holds a pass while
// it runs; closing refuses new passes, releases the callbacks that wait for the GUI thread
// (their calls queued to the receiver, the bridge, are dropped, so they return with their
// prepared answers) and returns once no callback is inside, or after a bound, logging what it
// waited for either way. The gate also starts and stops the relay that wakes the callbacks'
// threads (CWakeRelay). Only the GUI thread, the thread those callbacks wait for, closes the gate.
class CCallbackGate final
{
public:
    class CPass final
    {
    public:
        explicit CPass(CCallbackGate &gate);
        ~CPass();
        CPass(const CPass &) = delete;
        CPass &operator=(const CPass &) = delete;
        explicit operator bool() const { return m_entered; }

    private:
        CCallbackGate &m_gate;
        bool m_entered = false;
    };

    static CCallbackGate &instance();

    static constexpr int CloseTimeoutMs = 5000;

    void open();
    // False when callbacks are still inside after nTimeoutMs.
    bool close(QObject *receiver, int nTimeoutMs = CloseTimeoutMs);

private:
    CCallbackGate() = default;

    QAtomicInt m_inside;
    QAtomicInt m_closed;
};
