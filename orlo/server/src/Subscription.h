#pragma once

#include "StreamCall.h"
#include "StreamReactor.h"
#include "SubscriberQueue.h"
#include "orlo.pb.h"

#include <memory>

namespace orlo {

class CServerCore;

// One Subscribe call: the gRPC side of a CSubscriberQueue. Parses its request
// itself and writes each event as the bytes the hub serialised once for every
// subscription, shared, alive until the write is done (the queue has one write
// in flight at a time).
class CSubscription final : public CStreamReactor,
                            private CSubscriberQueue::IStream {
public:
    CSubscription(std::shared_ptr<CServerCore> core, CStreamCall& call, const grpc::ByteBuffer* rawRequest);

    void OnWriteDone(bool ok) override;
    void OnCancel() override;
    void OnDone() override;

private:
    void startWrite(const grpc::ByteBuffer& wire) override;
    void finish(const grpc::Status& status) override { Finish(status); }
    void cancel() override { m_context->TryCancel(); }

    std::shared_ptr<CServerCore> m_core;
    grpc::ServerContext* m_context;
    std::shared_ptr<CSubscriberQueue> m_queue;
    grpc::ByteBuffer m_written;
    bool m_tracked = false;
};

} // namespace orlo
