#pragma once

#include "FinishOnce.h"
#include "ServerCore.h"

#include <grpcpp/support/server_callback.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace orlo {

// A unary call answered by a task: on a worker when it reaches the host, at
// once otherwise. Tracks the peer's connection for its duration.
class CUnaryCall final : public grpc::ServerUnaryReactor {
public:
    // Told, on a gRPC thread, why a call ended before its work answered it
    // ("the client cancelled the call", "the call's deadline passed"). Must
    // not block.
    using CancelHook = std::function<void(const std::string& reason)>;

    // Runs work(reply) -> status on a worker after the access check, and
    // answers with it. Work gets a reply of its own; it is copied into the
    // call's only if the call is still open.
    template <class Reply, class Work>
    static grpc::ServerUnaryReactor* onWorker(const std::shared_ptr<CServerCore>& core,
                                              grpc::CallbackServerContext* context,
                                              const char* method, Reply* reply, Work work,
                                              CancelHook onCancel = {})
    {
        auto* call = new CUnaryCall(core, context, method);
        if (call->m_end->done())
            return call;
        call->m_onCancel = std::move(onCancel);
        auto end = call->m_end;
        const bool posted = core->workers().post([core, end, reply, work, connected = call->m_connected] {
            connected.wait();
            // A call cancelled while it waited for a worker is not handed to the host.
            if (end->done())
                return;
            if (core->stopping()) {
                end->finish(grpc::Status(grpc::StatusCode::UNAVAILABLE, "Server stopping"));
                return;
            }
            Reply answer;
            const grpc::Status status = work(answer);
            end->finish(status, [&] { reply->Swap(&answer); });
        });
        if (!posted)
            end->finish(grpc::Status(grpc::StatusCode::UNAVAILABLE, "Server stopping"));
        return call;
    }

    // Answers at once with work(*reply) after the access check; for calls
    // that do not reach the host.
    template <class Reply, class Work>
    static grpc::ServerUnaryReactor* inline_(const std::shared_ptr<CServerCore>& core,
                                             grpc::CallbackServerContext* context,
                                             const char* method, Reply* reply, Work work)
    {
        auto* call = new CUnaryCall(core, context, method);
        if (!call->m_end->done()) {
            const grpc::Status status = work(*reply);
            call->m_end->finish(status);
        }
        return call;
    }

    void OnCancel() override;
    void OnDone() override;

private:
    CUnaryCall(std::shared_ptr<CServerCore> core, grpc::CallbackServerContext* context, const char* method);

    std::shared_ptr<CServerCore> m_core;
    std::string m_peer;
    std::shared_ptr<CFinishOnce> m_end;
    std::shared_future<void> m_connected;
    bool m_tracked = false;
    std::chrono::system_clock::time_point m_deadline;
    CancelHook m_onCancel;
};

} // namespace orlo
