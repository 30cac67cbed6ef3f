#include "UnaryCall.h"

#include "ServerUtil.h"

namespace orlo {

CUnaryCall::CUnaryCall(std::shared_ptr<CServerCore> core, CStreamCall& call, const char* method,
                       Received received)
    : CStreamReactor(call)
    , m_core(std::move(core))
    , m_method(method)
    , m_peer(PlainPeer(call.context()->peer()))
    , m_deadline(call.context()->deadline())
    , m_end(std::make_shared<CFinishOnce>([this](const grpc::Status& status) { Finish(status); }))
    , m_received(std::move(received))
{
    const grpc::Status access = m_core->checkAccess(*call.context(), method);
    if (access.ok())
        StartRead(&m_request);
    else
        m_end->finish(access);
}

void CUnaryCall::OnReadDone(bool ok)
{
    // No request: the client ended its side without one, or the call is gone.
    if (!ok)
        m_end->finish(m_core->malformed(m_peer, m_method));
    else
        m_received(*this, m_request);
}

bool CUnaryCall::accept(const grpc::ByteBuffer& rawRequest, grpc::protobuf::MessageLite& request)
{
    if (!ParseRaw(rawRequest, request)) {
        m_end->finish(m_core->malformed(m_peer, m_method));
        return false;
    }
    m_connected = m_core->peers().callStarted(m_peer, m_method);
    m_tracked = true;
    return true;
}

void CUnaryCall::post(std::size_t bytes, CServerCore::Lane lane, std::function<void()> answer)
{
    auto core = m_core;
    auto end = m_end;
    const auto wanted = [end, deadline = m_deadline] {
        return !end->done() && std::chrono::system_clock::now() < deadline;
    };
    const grpc::Status admitted = core->runInTurn(
        [core, end, wanted, connected = m_connected, answer = std::move(answer)] {
            // A call that ended while it waited (its deadline passed, its client went) never
            // reaches the host.
            if (!wanted()) {
                end->finish(grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "Deadline passed while waiting"));
                return;
            }
            connected.wait();
            if (core->stopping()) {
                end->finish(grpc::Status(grpc::StatusCode::UNAVAILABLE, "Server stopping"));
                return;
            }
            answer();
        },
        bytes, m_peer, m_method, wanted, lane);
    if (!admitted.ok())
        end->finish(admitted);
}

void CUnaryCall::OnCancel()
{
    m_core->guard().cancelled(m_peer);
    if (m_end->finish(grpc::Status::CANCELLED) && m_cancelled)
        m_cancelled();
}

void CUnaryCall::OnDone()
{
    if (m_tracked)
        m_core->peers().callEnded(m_peer);
    delete this;
}

} // namespace orlo
