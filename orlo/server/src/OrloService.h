#pragma once

#include "ServerCore.h"
#include "StreamQueue.h"
#include "UnaryCall.h"

#include <grpcpp/impl/service_type.h>
#include <grpcpp/server_builder.h>

#include <memory>
#include <vector>

namespace orlo {

class CStreamReactor;

// The RPCs of orlo.v1.Orlo, in a method table of its own, every request and reply taken as
// bytes and parsed here (see RawMessage.h), all on gRPC's async API, driven by the service's
// CStreamQueues: a method on the callback API (or a synchronous one) would make gRPC hand
// every call from its poller to another thread. The unary calls are taken on every queue and
// reach the host on a worker; the streams run on the first queue.
class COrloService final : public grpc::Service {
public:
    // Before the server is built on builder; startQueues() once it runs and stopQueues()
    // after its Shutdown.
    COrloService(std::shared_ptr<CServerCore> core, grpc::ServerBuilder& builder);

    void startQueues();
    void stopQueues();

private:
    // Host: the call reaches the host, on a worker in turn with the others. ForOperator: on
    // the message lane. Inline: it is answered at once, on the queue's thread.
    enum class Turn { Host, ForOperator, Inline };

    template <class Request, class Reply, class Work>
    void addUnary(const char* name, Turn turn, Work work, CUnaryCall::Cancelled<Request> cancelled = {});
    // On the first queues (the streams on the first only).
    void addReads(const char* name, CStreamCall::Create create, std::size_t queues = 1);
    void addWrites(const char* name, CStreamCall::Create create);
    // The new method's index.
    int addAsync(const char* name, grpc::internal::RpcMethod::RpcType type);

    CStreamReactor* uploadFile(CStreamCall& call, grpc::ByteBuffer* reply);
    CStreamReactor* sendRequestFile(CStreamCall& call, grpc::ByteBuffer* reply);
    CStreamReactor* downloadFile(CStreamCall& call, const grpc::ByteBuffer* request);
    CStreamReactor* fetchJournal(CStreamCall& call, const grpc::ByteBuffer* request);
    CStreamQueue& streams() { return *m_queues.front(); }
    // Folder for one received file, named by the library.
    bool newReceiveFolder(std::string& folder) const;

    std::shared_ptr<CServerCore> m_core;
    std::vector<std::unique_ptr<CStreamQueue>> m_queues;
    int m_methods = 0;
};

} // namespace orlo
