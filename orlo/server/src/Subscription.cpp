#include "Subscription.h"

#include "ServerCore.h"

namespace orlo {

CSubscription::CSubscription(std::shared_ptr<CServerCore> core, grpc::CallbackServerContext* context,
                             const orlo::v1::SubscribeRequest& request)
    : m_core(std::move(core))
    , m_context(context)
{
    const grpc::Status access = m_core->checkAccess(*context, "Subscribe");
    if (!access.ok()) {
        Finish(access);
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

void CSubscription::OnWriteDone(bool ok)
{
    m_queue->onWriteDone(ok);
}

void CSubscription::OnCancel()
{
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
