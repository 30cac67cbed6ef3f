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
        const std::string peer = call->m_peer;
        const auto deadline = context->deadline();
        const auto wanted = [end, deadline] { return !end->done() && std::chrono::system_clock::now() < deadline; };
        const grpc::Status admitted = core->runInTurn(
            [core, end, rawReply, work, wanted, request = std::move(request), connected = call->m_connected] {
                // A call that ended while it waited (its deadline passed, its
                // client went) never reaches the host.
                if (!wanted()) {
                    end->finish(grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "Deadline passed while waiting"));
                    return;
                }
                connected.wait();
                if (core->stopping()) {
                    end->finish(grpc::Status(grpc::StatusCode::UNAVAILABLE, "Server stopping"));
                    return;
                }
                Reply answer;
                FinishWithReply(*end, work(request, answer), answer, rawReply);
            },
            rawRequest->Length(), peer, method, wanted);
        if (!admitted.ok())
            end->finish(admitted);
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
