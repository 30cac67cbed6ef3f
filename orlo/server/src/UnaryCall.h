#pragma once

#include "RawMessage.h"
#include "ServerCore.h"

#include <grpcpp/server_context.h>
#include <grpcpp/support/byte_buffer.h>

#include <functional>
#include <future>
#include <memory>
#include <string>

namespace orlo {

// One unary call on gRPC's synchronous API, answered on the gRPC thread that carries it:
// parses its request itself (see RawMessage.h), tracks the peer's connection for its
// duration and counts a call the client cancelled. A call that reaches the host takes its
// turn with the other host calls (CServerCore::runHere) and waits for it on this thread.
class CUnaryCall final {
public:
    // Host: in turn with the other calls that reach the host. Inline: at once, for calls
    // that need no host.
    enum class Turn { Host, Inline };

    // After the access check, answers with work(peer, request, reply) -> status.
    template <class Request, class Reply, class Work>
    static grpc::Status serve(const std::shared_ptr<CServerCore>& core, grpc::ServerContext& context,
                              const char* method, const grpc::ByteBuffer& rawRequest, grpc::ByteBuffer& rawReply,
                              Turn turn, const Work& work)
    {
        CUnaryCall call(core, context, method);
        Request request;
        grpc::Status status = call.begin(rawRequest, request);
        if (!status.ok())
            return status;
        Reply answer;
        status = call.run([&] { return work(call.m_peer, request, answer); }, rawRequest.Length(), turn);
        if (status.ok() && !SerializeRaw(answer, rawReply))
            return grpc::Status(grpc::StatusCode::INTERNAL, "Cannot serialize the answer");
        return status;
    }

    ~CUnaryCall();
    CUnaryCall(const CUnaryCall&) = delete;
    CUnaryCall& operator=(const CUnaryCall&) = delete;

private:
    CUnaryCall(const std::shared_ptr<CServerCore>& core, grpc::ServerContext& context, const char* method);

    // The access check, the request parsed and the peer's connection reported.
    grpc::Status begin(const grpc::ByteBuffer& rawRequest, grpc::protobuf::MessageLite& request);
    grpc::Status run(const std::function<grpc::Status()>& work, std::size_t bytes, Turn turn);
    // False once the call's deadline passed or the server stops, and with askGrpc once its
    // client went.
    bool wanted(bool askGrpc) const;

    const std::shared_ptr<CServerCore>& m_core;
    grpc::ServerContext& m_context;
    const char* const m_method;
    const std::string m_peer;
    std::shared_future<void> m_connected;
    bool m_tracked = false;
    bool m_reset = false;       // the call came without its request
    bool m_waited = false;      // written under the pool's lock before the turn is given
    bool m_reachedHost = false;
    bool m_answered = false;    // at once, without the host
};

} // namespace orlo
