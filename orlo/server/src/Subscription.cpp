/*
 * Runs one Subscribe call up to its deletion: the constructor checks access, parses the request,
 * attaches a queue to the hub and starts it, and the queue then drives the stream through
 * startWrite, finish and cancel. gRPC's callbacks pass the other way, into the queue. A call
 * turned down on the way finishes with a status and holds no queue, which the later callbacks test
 * for.
 */
#include "Subscription.h"

#include "RawMessage.h"
#include "ServerCore.h"
#include "ServerUtil.h"

namespace orlo {

CSubscription::CSubscription(std::shared_ptr<CServerCore> core, CStreamCall& call, const grpc::ByteBuffer* rawRequest)
    : CStreamReactor(call)
    , m_core(std::move(core))
    , m_context(call.context())
{
    const grpc::Status access = m_core->checkAccess(*m_context, "Subscribe");
    if (!access.ok()) {
        Finish(access);
        return;
    }
    orlo::v1::SubscribeRequest request;
    if (!rawRequest || !ParseRaw(*rawRequest, request)) {
        Finish(m_core->malformed(PlainPeer(m_context->peer()), "Subscribe"));
        return;
    }
    const CServerSettings& settings = m_core->env().settings();
    m_queue = std::make_shared<CSubscriberQueue>(
        static_cast<CSubscriberQueue::IStream*>(this), PlainPeer(m_context->peer()), CServerCore::clientIdOf(*m_context),
        settings.subscriberQueueEvents(), settings.subscriberQueueBytes(), m_core->hub().budget(), m_core->log());
    // Attached before start(), so a refusal by the hub ends the call with nothing started.
    const grpc::Status attached = m_core->hub().attach(m_queue, request);
    if (!attached.ok()) {
        if (attached.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED)
            m_core->log().warning("Call refused: " + attached.error_message() + ". Peer=" + PlainPeer(m_context->peer())
                                  + ", Method=Subscribe");
        // OnCancel and OnDone take a null queue as never attached, so they neither detach nor
        // report it.
        m_queue.reset();
        Finish(attached);
        return;
    }
    m_core->peers().callStarted(m_queue->peer(), "Subscribe");
    m_tracked = true;
    m_queue->start();
}

void CSubscription::startWrite(const grpc::ByteBuffer& wire)
{
    if (!wire.Valid()) {
        // Only a message past protobuf's size limit has no wire form; the stream cannot go
        // on without it.
        m_queue->onWriteDone(false);
        return;
    }
    m_written = wire; // shares the slices
    StartWrite(&m_written);
}

void CSubscription::OnWriteDone(bool ok)
{
    m_queue->onWriteDone(ok);
}

void CSubscription::OnCancel()
{
    if (m_core && m_queue)
        m_core->guard().cancelled(m_queue->peer());
    if (m_queue)
        m_queue->onCancel();
}

void CSubscription::OnDone()
{
    if (m_queue) {
        m_queue->onDone();
        m_core->hub().detach(m_queue);
        m_core->memory().released();
    }
    // Set only after callStarted, so the two calls balance; m_queue is still held here and gives
    // the peer.
    if (m_tracked)
        m_core->peers().callEnded(m_queue->peer());
    delete this;
}

} // namespace orlo
