#pragma once

#include "SubscriberQueue.h"
#include "orlo.grpc.pb.h"

#include <grpcpp/support/server_callback.h>

#include <memory>

namespace orlo {

class CServerCore;

// One Subscribe call: the gRPC side of a CSubscriberQueue. Parses its request
// itself and writes each event as the bytes the hub serialised once for every
// subscription, shared, alive until the write is done (the queue has one write
// in flight at a time).
class CSubscription final : public grpc::ServerWriteReactor<grpc::ByteBuffer>,
                            private CSubscriberQueue::IStream {
public:
    CSubscription(std::shared_ptr<CServerCore> core, grpc::CallbackServerContext* context,
                  const grpc::ByteBuffer* rawRequest);

    void OnWriteDone(bool ok) override;
    void OnCancel() override;
    void OnDone() override;

private:
    void startWrite(const grpc::ByteBuffer& wire) override;
    void finish(const grpc::Status& status) override { Finish(status); }
    void cancel() override { m_context->TryCancel(); }

    std::shared_ptr<CServerCore> m_core;
    grpc::CallbackServerContext* m_context;
    std::shared_ptr<CSubscriberQueue> m_queue;
    grpc::ByteBuffer m_written;
    bool m_tracked = false;
};

} // namespace orlo
