#pragma once

#include "StreamCall.h"

#include <grpcpp/server_builder.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace orlo {

// Calls of a server on gRPC's async API: one completion queue and one thread of ours that
// hands each completion to its call. Every completion of a call comes on the queue that took
// it, so a call's reactions run one at a time on that thread. A server may have several. The
// queue counts as frequently polled (gRPC asks for one such of a server without synchronous
// methods); it is polled by this thread only.
//
// Order: construct before the server is built, add the methods, start() once it runs;
// stop() after the server's Shutdown.
class CStreamQueue final {
public:
    explicit CStreamQueue(grpc::ServerBuilder& builder);
    CStreamQueue(const CStreamQueue&) = delete;
    CStreamQueue& operator=(const CStreamQueue&) = delete;

    void serveReads(CStreamCall::RequestReads request, CStreamCall::Create create);
    void serveWrites(CStreamCall::RequestWrites request, CStreamCall::Create create);

    // Asks for each method's first call and starts the thread.
    void start();
    // After the server's Shutdown (which cancels every call still open): waits until every
    // call has posted its finish, shuts the queue down and drains it, every call's OnDone
    // run. A reactor that never finishes after OnCancel holds it, as the callback API's
    // shutdown does.
    void stop();

    // CStreamCall's side.
    grpc::ServerCompletionQueue& completionQueue() { return *m_queue; }
    // A new call of method waits; it counts as open until callClosed.
    void requestCall(const CStreamCall::CMethod& method);
    // A call will post nothing more: its finish is posted, or it never started.
    void callClosed();

private:
    void drain();

    const std::unique_ptr<grpc::ServerCompletionQueue> m_queue;
    // Stable: each call refers to its method.
    std::deque<CStreamCall::CMethod> m_methods;
    std::thread m_thread;

    // An operation posted to a queue that is shut down aborts the process: the queue
    // shuts down only once no call can post.
    std::mutex m_mutex;
    std::condition_variable m_allClosed;
    int m_open = 0; // guarded by m_mutex; calls that may still post an operation
};

} // namespace orlo
