#pragma once

#include "ControlGlobal.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

// Answers one control request, now or later. Copies share the request: the first
// answer goes to the client, later ones are dropped.
class HOSTCONTROL_EXPORT CControlResponder
{
public:
    using SendFunction = std::function<void(const QJsonObject& answer)>;

    explicit CControlResponder(SendFunction send);

    // Sends the answer with "ok": true added.
    void reply(const QJsonObject& answer = QJsonObject()) const;
    // Sends {"ok": false, "error": errInfo}.
    void fail(const QString& errInfo) const;

private:
    struct State {
        SendFunction send;
        bool answered = false;
    };

    void send(const QJsonObject& answer) const;

    std::shared_ptr<State> m_state;
};
