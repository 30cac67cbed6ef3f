#pragma once

#include "FinishOnce.h"
#include "RawMessage.h"
#include "ServerCore.h"
#include "StreamCall.h"
#include "StreamReactor.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace orlo {

// A unary call on gRPC's async API (CStreamCall), made on its queue's thread and answered by
// a task: in turn on a lane's thread when it reaches the host, at once otherwise. It takes its
// request as a client stream's one message: a call reset or ended before its request came
// must still reach it (the connection guard counts the resets), which gRPC's async unary
// calls never do. Parses its request itself (see RawMessage.h) and tracks the peer's
// connection for its duration.
class CUnaryCall final : public CStreamReactor {
public:
    // Told, on the queue's thread, that the client went (or the deadline passed) before a
    // call that had its turn asked for was answered.
    template <class Request>
    using Cancelled = std::function<void(CServerCore& core, const std::string& peer, const Request& request,
                                         std::chrono::system_clock::time_point deadline)>;

    // After the access check, runs work(core, peer, request, reply) -> status on lane, behind
    // the calls already waiting there, and answers with it. Work gets a reply of its own; it
    // goes into the call's (rawReply) only if the call is still open.
    template <class Request, class Reply, class Work>
    static CStreamReactor* inTurn(const std::shared_ptr<CServerCore>& core, CStreamCall& call, const char* method,
                                  grpc::ByteBuffer* rawReply, CServerCore::Lane lane, Work work,
                                  Cancelled<Request> cancelled)
    {
        return new CUnaryCall(core, call, method, [=](CUnaryCall& unary, const grpc::ByteBuffer& rawRequest) {
            Request request;
            if (!unary.accept(rawRequest, request))
                return;
            if (cancelled)
                unary.m_cancelled = [&unary, cancelled, request] {
                    cancelled(*unary.m_core, unary.m_peer, request, unary.m_deadline);
                };
            unary.post(rawRequest.Length(), lane,
                       [core, end = unary.m_end, peer = unary.m_peer, rawReply, work, request = std::move(request)] {
                           Reply answer;
                           FinishWithReply(*end, work(*core, peer, request, answer), answer, rawReply);
                       });
        });
    }

    // Answers at once with work(core, peer, request, reply) after the access check; for calls
    // that do not reach the host.
    template <class Request, class Reply, class Work>
    static CStreamReactor* atOnce(const std::shared_ptr<CServerCore>& core, CStreamCall& call, const char* method,
                                  grpc::ByteBuffer* rawReply, Work work)
    {
        return new CUnaryCall(core, call, method, [=](CUnaryCall& unary, const grpc::ByteBuffer& rawRequest) {
            Request request;
            if (!unary.accept(rawRequest, request))
                return;
            Reply answer;
            FinishWithReply(*unary.m_end, work(*core, unary.m_peer, request, answer), answer, rawReply);
        });
    }

    void OnReadDone(bool ok) override;
    void OnCancel() override;
    void OnDone() override;

private:
    // What becomes of the request, once it came.
    using Received = std::function<void(CUnaryCall& unary, const grpc::ByteBuffer& rawRequest)>;

    // Reads the request after the access check.
    CUnaryCall(std::shared_ptr<CServerCore> core, CStreamCall& call, const char* method, Received received);

    // Parses the request and tracks the peer: false when the call is finished instead.
    bool accept(const grpc::ByteBuffer& rawRequest, grpc::protobuf::MessageLite& request);
    // Runs answer on lane once the call's turn comes (CServerCore::runInTurn), after the
    // peer's connection was reported, unless the call ended meanwhile (its deadline passed,
    // its client went) or the server stops: the call is finished then, or when it is refused.
    void post(std::size_t bytes, CServerCore::Lane lane, std::function<void()> answer);

    const std::shared_ptr<CServerCore> m_core;
    const char* const m_method;
    const std::string m_peer;
    const std::chrono::system_clock::time_point m_deadline;
    const std::shared_ptr<CFinishOnce> m_end;
    const Received m_received;
    grpc::ByteBuffer m_request;
    std::shared_future<void> m_connected;
    bool m_tracked = false;
    std::function<void()> m_cancelled; // set on the queue's thread before the call's end
};

} // namespace orlo
