/*
 * Answers a control request through a state shared by all copies of the responder, so whichever
 * copy answers first uses up the one answer.
 */
#include "ControlResponder.h"

CControlResponder::CControlResponder(SendFunction send)
    : m_state(std::make_shared<State>())
{
    m_state->send = std::move(send);
}

void CControlResponder::reply(const QJsonObject& answer) const
{
    QJsonObject complete = answer;
    complete.insert(QStringLiteral("ok"), true);
    send(complete);
}

void CControlResponder::fail(const QString& errInfo) const
{
    send(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), errInfo}});
}

void CControlResponder::send(const QJsonObject& answer) const
{
    if (m_state->answered) {
        return;
    }
    // Set before the call, so an answer given from inside it is dropped too.
    m_state->answered = true;
    if (m_state->send) {
        m_state->send(answer);
    }
}
