#include "HandshakeTrigger.h"

CHandshakeTrigger::CHandshakeTrigger(std::function<bool()> isRaised,
                                     std::function<EOutcome()> serve, int pollIntervalMs)
    : m_isRaised(std::move(isRaised))
    , m_serve(std::move(serve))
{
    m_poll.setInterval(pollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &CHandshakeTrigger::slotPoll);
}

void CHandshakeTrigger::reported(bool raised)
{
    if (!raised) {
        // A sample taken after the answer: the next raise is a change the hotlink reports.
        m_unconfirmed = false;
        m_poll.stop();
        return;
    }
    check();
}

void CHandshakeTrigger::check()
{
    // A report that comes while a request is served (its modal screen runs the event loop)
    // needs nothing: the flag is read again when the answer is written.
    if (m_serving)
        return;
    m_serving = true;
    EOutcome outcome = EOutcome::Answered;
    while (outcome == EOutcome::Answered && m_isRaised()) {
        outcome = m_serve();
        if (outcome == EOutcome::Answered)
            m_unconfirmed = true;
        else if (outcome == EOutcome::Failed)
            m_unconfirmed = false;
    }
    m_serving = false;
    if (m_unconfirmed)
        m_poll.start();
    else
        m_poll.stop();
}

void CHandshakeTrigger::slotPoll()
{
    check();
}
