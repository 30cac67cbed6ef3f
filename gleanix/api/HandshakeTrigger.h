// Serves a part program's request flag by its level, not by its changes. A hotlink samples the
// flag at the update rate and reports a value only when it differs from the last one reported,
// so a part program that raises the flag again within moments of seeing the answer (raised,
// answered, raised) may never be reported again. After every answer the flag is therefore read
// at once (the part program may have raised it again already) and then at the update rate until
// the hotlink has reported a value other than the raised one, from when on it reports the next
// raise itself. A request is served only when a read of the flag finds it raised, and serving
// ends with the answer written, so a late report of a request already answered serves nothing.
// GUI thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class CHandshakeTrigger final : public QObject {
    Q_OBJECT

public:
    enum class EOutcome {
        Answered, // the answer is written: the flag no longer shows this request
        Failed,   // the request stays raised; only a new report of the flag serves it again
        Deferred  // not served yet; the owner calls check() when it can be
    };
    // isRaised reads the flag now: true when a request is waiting. serve answers it.
    CHandshakeTrigger(std::function<bool()> isRaised, std::function<EOutcome()> serve,
                      int pollIntervalMs);

    // The hotlink reported the flag; raised: the reported value is the raised one.
    void reported(bool raised);
    // Serves the requests that reads of the flag find raised, one after the other.
    void check();
    bool isServing() const { return m_serving; }

private slots:
    void slotPoll();

private:
    std::function<bool()> m_isRaised;
    std::function<EOutcome()> m_serve;
    QTimer m_poll;
    bool m_serving = false;
    // An answer was written that the hotlink has not reported back yet.
    bool m_unconfirmed = false;
};
