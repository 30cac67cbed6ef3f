/*
 * Queues an operator action and, behind it, the reply, both on the shell's event loop. The two
 * share one error string; the reply reports it if filled, and otherwise waits for the shell to
 * settle.
 */
#include "OperatorAction.h"

#include "ControlResponder.h"
#include "HostShell.h"

#include <QPointer>

#include <memory>

namespace {

// A modal screen that the action answered first returns to its caller (which may
// change the screen again) before the answer is made.
void replyWhenSettled(QPointer<CHostShell> pShell, std::shared_ptr<QString> pErrInfo,
                      const CControlResponder& responder, const std::function<QJsonObject()>& makeAnswer)
{
    if (!pErrInfo->isEmpty()) {
        responder.fail(*pErrInfo);
    } else if (pShell.isNull()) {
        responder.fail(QStringLiteral("the host is shutting down"));
    } else if (!pShell->isSettled()) {
        // Queues itself again instead of waiting in place, which would block the very loop that
        // has to run for the shell to settle.
        QMetaObject::invokeMethod(
            pShell.data(),
            [pShell, pErrInfo, responder, makeAnswer]() { replyWhenSettled(pShell, pErrInfo, responder, makeAnswer); },
            Qt::QueuedConnection);
    } else {
        responder.reply(makeAnswer ? makeAnswer() : pShell->state());
    }
}

} // namespace

void RunOperatorAction(CHostShell* pShell, std::function<void(QString& errInfo)> action,
                       const CControlResponder& responder, std::function<QJsonObject()> makeAnswer)
{
    // Shared ownership keeps the string alive after this function returns, and while the action is
    // still inside a nested loop.
    auto pErrInfo = std::make_shared<QString>();
    QPointer<CHostShell> pGuard(pShell);
    QMetaObject::invokeMethod(
        pShell, [action, pErrInfo]() { action(*pErrInfo); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        pShell,
        [pGuard, pErrInfo, responder, makeAnswer]() { replyWhenSettled(pGuard, pErrInfo, responder, makeAnswer); },
        Qt::QueuedConnection);
}
