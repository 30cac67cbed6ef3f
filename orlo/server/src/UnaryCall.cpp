#include "UnaryCall.h"

#include "ServerUtil.h"

#include <chrono>

namespace orlo {

CUnaryCall::CUnaryCall(const std::shared_ptr<CServerCore>& core, grpc::ServerContext& context, const char* method)
    : m_core(core)
    , m_context(context)
    , m_method(method)
    , m_peer(PlainPeer(context.peer()))
{
}

CUnaryCall::~CUnaryCall()
{
    if (m_tracked)
        m_core->peers().callEnded(m_peer);
    // A connection whose calls are reset faster than any client needs is closed. Asking
    // gRPC costs a poll of the call's queue: a call answered at once without the host
    // costs nothing to reset.
    if (m_reset || ((m_reachedHost || !m_answered) && m_context.IsCancelled()))
        m_core->guard().cancelled(m_peer);
}

grpc::Status CUnaryCall::begin(const grpc::ByteBuffer& rawRequest, grpc::protobuf::MessageLite& request)
{
    const grpc::Status access = m_core->checkAccess(m_context, m_method);
    if (!access.ok())
        return access;
    // No message at all: the client reset the call before its request had come in (gRPC
    // may not know of the reset yet when the handler has run).
    if (!rawRequest.Valid()) {
        m_reset = true;
        return grpc::Status::CANCELLED;
    }
    if (!ParseRaw(rawRequest, request))
        return m_core->malformed(m_peer, m_method);
    m_connected = m_core->peers().callStarted(m_peer, m_method);
    m_tracked = true;
    return grpc::Status::OK;
}

bool CUnaryCall::wanted(bool askGrpc) const
{
    return !m_core->stopping() && std::chrono::system_clock::now() < m_context.deadline()
        && !(askGrpc && m_context.IsCancelled());
}

grpc::Status CUnaryCall::run(const std::function<grpc::Status()>& work, std::size_t bytes, Turn turn)
{
    grpc::Status status;
    if (turn == Turn::Inline) {
        status = work();
        m_answered = status.ok();
        return status;
    }
    const grpc::Status admitted = m_core->runHere(
        [&] {
            // A call that ended while it waited (its deadline passed, its client went)
            // never reaches the host; one that had its turn at once has just come in.
            if (wanted(m_waited)) {
                m_connected.wait();
                if (!m_core->stopping()) {
                    m_reachedHost = true;
                    status = work();
                    return;
                }
            }
            status = m_core->endedWhileWaiting();
        },
        bytes, m_peer, m_method, [this] {
            m_waited = true;
            return wanted(true);
        });
    return admitted.ok() ? status : admitted;
}

} // namespace orlo
