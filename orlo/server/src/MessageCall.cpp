#include "MessageCall.h"

#include "OrloNetServer.h"
#include "RawMessage.h"
#include "ServerUtil.h"
#include "UnaryCall.h"

namespace orlo {

namespace {
constexpr const char* kMethod = "SendMessage";
// The client gives up at its deadline and cancels, a little before the same deadline
// passes here, where it arrived later.
constexpr auto kDeadlineLead = std::chrono::seconds(1);
} // namespace

CMessageCall::CMessageCall(std::shared_ptr<CServerCore> core, CStreamCall& call, const grpc::ByteBuffer* rawRequest,
                           grpc::ByteBuffer* rawReply)
    : CStreamReactor(call)
    , m_core(std::move(core))
    , m_peer(PlainPeer(call.context()->peer()))
    , m_deadline(call.context()->deadline())
    , m_end(std::make_shared<CFinishOnce>([this](const grpc::Status& status) { Finish(status); }))
{
    const grpc::Status access = m_core->checkAccess(*call.context(), kMethod);
    if (!access.ok()) {
        m_end->finish(access);
        return;
    }
    if (!rawRequest || !ParseRaw(*rawRequest, m_message)) {
        m_end->finish(m_core->malformed(m_peer, kMethod));
        return;
    }
    m_connected = m_core->peers().callStarted(m_peer, kMethod);
    m_tracked = true;
    post(rawReply);
}

void CMessageCall::post(grpc::ByteBuffer* rawReply)
{
    auto core = m_core;
    auto end = m_end;
    CUnaryCall::inTurn(core, end, m_deadline, m_connected,
                       [core, end, rawReply, peer = m_peer, message = m_message] {
                           orlo::v1::SendMessageReply answer;
                           FinishWithReply(*end, ask(*core, peer, message, answer), answer, rawReply);
                       },
                       0, m_peer, kMethod, CServerCore::Lane::ForOperator);
}

grpc::Status CMessageCall::ask(const CServerCore& core, const std::string& peer,
                               const orlo::v1::SendMessageRequest& message, orlo::v1::SendMessageReply& answer)
{
    CCallbackTable::CMessageAnswer operatorAnswer;
    std::string errInfo;
    const bool ok = core.callbacks().sendMsg(peer, message.id(), message.type(), message.style(), message.text(),
                                             message.input_name(), operatorAnswer, errInfo);
    // A box that closed because the HMI is closing was not refused by the CNC side: the
    // call could not be carried, as every other call then. The HMI closes its panel
    // before it stops the server, and says so.
    if (!ok && (core.stopping() || errInfo == ORLO_ERR_HOST_CLOSING))
        return grpc::Status(grpc::StatusCode::UNAVAILABLE, "Server stopping: the message box was closed");
    answer.mutable_answer()->set_ok(ok);
    answer.mutable_answer()->set_err_info(errInfo);
    answer.set_clicked_button(operatorAnswer.clickedButton);
    answer.set_input_value(operatorAnswer.inputValue);
    return grpc::Status::OK;
}

void CMessageCall::OnCancel()
{
    m_core->guard().cancelled(m_peer);
    if (!m_end->finish(grpc::Status::CANCELLED) || !m_tracked)
        return;
    // The box of a client that has gone must not stay on the panel.
    const bool deadline = std::chrono::system_clock::now() + kDeadlineLead >= m_deadline;
    const std::string reason = deadline ? "the call's deadline passed" : "the client cancelled the call";
    const unsigned long long id = m_message.id();
    m_core->log().warning("Message call ended before the operator answered. Peer=" + m_peer
                          + ", MsgId=" + std::to_string(id) + ", Reason=" + reason);
    auto env = m_core->envPtr();
    m_core->notifier().post([env, peer = m_peer, id, reason] { env->callbacks().cancelMsg(peer, id, reason); });
}

void CMessageCall::OnDone()
{
    if (m_tracked)
        m_core->peers().callEnded(m_peer);
    delete this;
}

} // namespace orlo
