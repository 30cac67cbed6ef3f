#pragma once

class QEvent;
class QObject;

// Runs a function in the thread of a receiver (the GUI thread) and returns once it has run,
// as a blocking queued connection does: the calling thread waits, the receiver's event loop
// runs the function in turn with everything else posted to it. Unlike that connection, the
// waiting thread is woken through CWakeRelay, so that under load the GUI thread does not pay
// for the wake-ups, and a lone caller looks for its answer briefly before it sleeps, so that
// an idle link pays no wake-up of the caller. A call that is dropped before it runs (the
// receiver's posted calls removed) releases its caller all the same, without running.
//
// The call travels as an event of its own type that lives in the caller's frame, so that the
// GUI thread neither allocates nor frees anything for it. The receiver's customEvent() hands
// every event to runPosted().
class CGuiThreadCall final
{
public:
    template<typename F>
    static void run(QObject *receiver, F &fn)
    {
        runErased(receiver, &invoke<F>, &fn);
    }

    // Runs the call event carries; false when it is no call of this class.
    static bool runPosted(QEvent *event);
    // Removes the calls posted to receiver that have not begun; their callers return.
    static void dropPosted(QObject *receiver);

private:
    template<typename F>
    static void invoke(void *fn)
    {
        (*static_cast<F *>(fn))();
    }

    static void runErased(QObject *receiver, void (*call)(void *), void *fn);
};
