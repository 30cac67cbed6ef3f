#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class CControlResponder;
class CHostShell;

// Runs an operator action from the event loop and answers once the loop is idle
// again. An action that opens a modal screen keeps running in the modal screen's
// nested loop; the answer (queued behind it) then goes out from that loop, so the
// client is not kept waiting for the operator's next step. The action writes its
// refusal into errInfo before it does anything that may wait. The answer is made
// once the shell has settled: the shell's state unless makeAnswer is given.
void RunOperatorAction(CHostShell* pShell, std::function<void(QString& errInfo)> action,
                       const CControlResponder& responder, std::function<QJsonObject()> makeAnswer = {});
