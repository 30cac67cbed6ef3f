#pragma once

#include "FinishOnce.h"
#include "RawMessage.h"
#include "ServerCore.h"

#include <grpcpp/support/server_callback.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace orlo {

// A unary call answered by a task: in turn on a worker when it reaches the
// host, at once otherwise. Parses its request itself (see RawMessage.h) and
// tracks the peer's connection for its duration.
class CUnaryCall final : public grpc::ServerUnaryReactor {
public:
    // After the access check, runs work(request, reply) -> status on a
    // worker, behind the calls already waiting, and answers with it. Work
    // gets a reply of its own; it goes into the call's only if the call is
    // still open.
    template <class Request, class Reply, class Work>
    static grpc::ServerUnaryReactor* onWorker(const std::shared_ptr<CServerCore>& core,
                                              grpc::CallbackServerContext* context, const char* method,
                                              const grpc::ByteBuffer* rawRequest, grpc::ByteBuffer* rawReply,
                                              Work work)
    {
        Request request;
        auto* call = new CUnaryCall(core, context, method, rawRequest, request);
        if (call->m_end->done())
            return call;
        auto end = call->m_end;
        inTurn(core, end, context->deadline(), call->m_connected,
               [end, rawReply, work, request = std::move(request)] {
                   Reply answer;
                   FinishWithReply(*end, work(request, answer), answer, rawReply);
               },
               rawRequest->Length(), call->m_peer, method, CServerCore::Lane::Calls);
        return call;
    }

    // Answers at once with work(request, *reply) after the access check; for
    // calls that do not reach the host.
    template <class Request, class Reply, class Work>
    static grpc::ServerUnaryReactor* inline_(const std::shared_ptr<CServerCore>& core,
                                             grpc::CallbackServerContext* context, const char* method,
                                             const grpc::ByteBuffer* rawRequest, grpc::ByteBuffer* rawReply,
                                             Work work)
    {
        Request request;
        auto* call = new CUnaryCall(core, context, method, rawRequest, request);
        if (!call->m_end->done()) {
            Reply answer;
            FinishWithReply(*call->m_end, work(request, answer), answer, rawReply);
        }
        return call;
    }

    // Runs answer on lane once the call's turn comes (CServerCore::runInTurn), after the
    // peer's connection was reported, unless the call ended meanwhile (its deadline passed,
    // its client went) or the server stops: end finishes it then, or when it is refused.
    static void inTurn(const std::shared_ptr<CServerCore>& core, const std::shared_ptr<CFinishOnce>& end,
                       std::chrono::system_clock::time_point deadline, std::shared_future<void> connected,
                       std::function<void()> answer, std::size_t bytes, const std::string& peer,
                       const char* method, CServerCore::Lane lane);

    void OnCancel() override;
    void OnDone() override;
    // Both reactions are short and never block, so
    // gRPC may run them on the thread that learns of the call's end. Otherwise
    // it hands each to its executor thread: one more wake-up for every call,
    // which cost a tenth of Ping's rate on loopback.
    bool InternalInlineable() override { return true; }

private:
    CUnaryCall(std::shared_ptr<CServerCore> core, grpc::CallbackServerContext* context, const char* method,
               const grpc::ByteBuffer* rawRequest, grpc::protobuf::MessageLite& request);

    std::shared_ptr<CServerCore> m_core;
    std::string m_peer;
    std::shared_ptr<CFinishOnce> m_end;
    std::shared_future<void> m_connected;
    bool m_tracked = false;
};

} // namespace orlo
