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

void CUnaryCall::OnCancel()
{
    m_core->guard().cancelled(m_peer);
    m_end->finish(grpc::Status::CANCELLED);
}

void CUnaryCall::OnDone()
{
    if (m_tracked)
        m_core->peers().callEnded(m_peer);
    delete this;
}

} // namespace orlo
