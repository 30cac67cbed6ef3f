#pragma once

#include "SubscriberQueue.h"
#include "orlo.grpc.pb.h"

#include <grpcpp/support/server_callback.h>

#include <memory>

namespace orlo {

class CServerCore;

// One Subscribe call: the gRPC side of a CSubscriberQueue.
class CSubscription final : public grpc::ServerWriteReactor<orlo::v1::Event>,
                            private CSubscriberQueue::IStream {
public:
    CSubscription(std::shared_ptr<CServerCore> core, grpc::CallbackServerContext* context,
                  const orlo::v1::SubscribeRequest& request);

    void OnWriteDone(bool ok) override;
    void OnCancel() override;
    void OnDone() override;

private:
    void startWrite(const orlo::v1::Event& event) override { StartWrite(&event); }
    void finish(const grpc::Status& status) override { Finish(status); }
    void cancel() override { m_context->TryCancel(); }

    std::shared_ptr<CServerCore> m_core;
    grpc::CallbackServerContext* m_context;
    std::shared_ptr<CSubscriberQueue> m_queue;
    bool m_tracked = false;
};

} // namespace orlo
