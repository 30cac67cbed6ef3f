#pragma once

#include "ServerCore.h"
#include "StreamQueue.h"
#include "UnaryCall.h"

#include <grpcpp/impl/service_type.h>
#include <grpcpp/server_builder.h>

#include <memory>

namespace orlo {

class CStreamReactor;

// The RPCs of orlo.v1.Orlo, in a method table of its own, every request and reply taken as
// bytes and parsed here (see RawMessage.h). The unary calls run on gRPC's callback API and
// reach the host on a worker; the streams and SendMessage (which waits for the operator and
// must hear of its client's going) run on gRPC's async API, driven by the service's
// CStreamQueue.
class COrloService final : public grpc::Service {
public:
    // Before the server is built on builder; streams().start() once it runs and
    // streams().stop() after its Shutdown.
    COrloService(std::shared_ptr<CServerCore> core, grpc::ServerBuilder& builder);

    CStreamQueue& streams() { return m_streams; }

private:
    // Host: the call reaches the host, on a worker in turn with the others. Inline: it is
    // answered at once.
    enum class Turn { Host, Inline };

    template <class Request, class Reply, class Work>
    void addUnary(const char* name, Turn turn, Work work);
    void addReads(const char* name, CStreamCall::Create create);
    void addWrites(const char* name, CStreamCall::Create create);
    // A unary method on the async API, for a call answered from another thread later.
    void addAnswerLater(const char* name, CStreamCall::CreateUnary create);
    // The new method's index.
    int addAsync(const char* name, grpc::internal::RpcMethod::RpcType type);

    CStreamReactor* uploadFile(CStreamCall& call, grpc::ByteBuffer* reply);
    CStreamReactor* sendRequestFile(CStreamCall& call, grpc::ByteBuffer* reply);
    CStreamReactor* downloadFile(CStreamCall& call, const grpc::ByteBuffer* request);
    CStreamReactor* fetchJournal(CStreamCall& call, const grpc::ByteBuffer* request);
    // Folder for one received file, named by the library.
    bool newReceiveFolder(std::string& folder) const;

    std::shared_ptr<CServerCore> m_core;
    CStreamQueue m_streams;
    int m_methods = 0;
};

} // namespace orlo
