/*
 * Carries a unary call through access check, parsing and one answer. The constructor either
 * finishes the call or leaves it open and tracked; the templates in the header test which before
 * they run any work. Worker, cancellation and refusal all end the call through one shared
 * CFinishOnce, and OnDone deletes the object.
 */
#include "UnaryCall.h"

#include "ServerUtil.h"

namespace orlo {

CUnaryCall::CUnaryCall(std::shared_ptr<CServerCore> core, grpc::CallbackServerContext* context,
                       const char* method, const grpc::ByteBuffer* rawRequest, grpc::protobuf::MessageLite& request)
    : m_core(std::move(core))
    , m_peer(PlainPeer(context->peer()))
    , m_end(std::make_shared<CFinishOnce>([this](const grpc::Status& status) { Finish(status); }))
{
    const grpc::Status access = m_core->checkAccess(*context, method);
    if (!access.ok()) {
        m_end->finish(access);
        return;
    }
    if (!rawRequest || !ParseRaw(*rawRequest, request)) {
        m_end->finish(m_core->malformed(m_peer, method));
        return;
    }
    m_connected = m_core->peers().callStarted(m_peer, method);
    m_tracked = true;
}

void CUnaryCall::inTurn(const std::shared_ptr<CServerCore>& core, const std::shared_ptr<CFinishOnce>& end,
                        std::chrono::system_clock::time_point deadline, std::shared_future<void> connected,
                        std::function<void()> answer, std::size_t bytes, const std::string& peer,
                        const char* method, CServerCore::Lane lane)
{
    // Handed to runInTurn and asked again by the task itself. The lambda holds end, not the call,
    // which may be deleted before the turn comes.
    const auto wanted = [end, deadline] { return !end->done() && std::chrono::system_clock::now() < deadline; };
    const grpc::Status admitted = core->runInTurn(
        [core, end, wanted, connected = std::move(connected), answer = std::move(answer)] {
            // A call that ended while it waited (its deadline passed, its client went) never
            // reaches the host.
            if (!wanted()) {
                end->finish(grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "Deadline passed while waiting"));
                return;
            }
            // The peer's connection is reported before its call reaches the host. The wait can
            // take time, so stopping is tested after it.
            connected.wait();
            if (core->stopping()) {
                end->finish(grpc::Status(grpc::StatusCode::UNAVAILABLE, "Server stopping"));
                return;
            }
            answer();
        },
        bytes, peer, method, wanted, lane);
    if (!admitted.ok())
        end->finish(admitted);
}

void CUnaryCall::OnCancel()
{
    m_core->guard().cancelled(m_peer);
    m_end->finish(grpc::Status::CANCELLED);
}

void CUnaryCall::OnDone()
{
    // A call refused in the constructor never reached callStarted.
    if (m_tracked)
        m_core->peers().callEnded(m_peer);
    delete this;
}

} // namespace orlo
