#include "Subscription.h"

#include "RawMessage.h"
#include "ServerCore.h"

namespace orlo {

CSubscription::CSubscription(std::shared_ptr<CServerCore> core, grpc::CallbackServerContext* context,
                             const grpc::ByteBuffer* rawRequest)
    : m_core(std::move(core))
    , m_context(context)
{
    const grpc::Status access = m_core->checkAccess(*context, "Subscribe");
    if (!access.ok()) {
        Finish(access);
        return;
    }
    orlo::v1::SubscribeRequest request;
    if (!rawRequest || !ParseRaw(*rawRequest, request)) {
        Finish(m_core->malformed(context->peer(), "Subscribe"));
        return;
    }
    const CServerSettings& settings = m_core->env().settings();
    m_queue = std::make_shared<CSubscriberQueue>(static_cast<CSubscriberQueue::IStream*>(this), context->peer(), CServerCore::clientIdOf(*context),
                                                 settings.subscriberQueueEvents(), settings.subscriberQueueBytes(),
                                                 m_core->log());
    if (!m_core->hub().attach(m_queue, request)) {
        m_queue.reset();
        Finish(grpc::Status(grpc::StatusCode::UNAVAILABLE, "Server stopping"));
        return;
    }
    m_core->peers().callStarted(m_queue->peer(), "Subscribe");
    m_tracked = true;
    m_queue->start();
}

void CSubscription::startWrite(const orlo::v1::Event& event)
{
    m_written.Clear();
    if (!SerializeRaw(event, m_written)) {
        // Only a message past protobuf's size limit fails here; the stream cannot go on
        // without it.
        m_queue->onWriteDone(false);
        return;
    }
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
    }
    if (m_tracked)
        m_core->peers().callEnded(m_queue->peer());
    delete this;
}

} // namespace orlo
