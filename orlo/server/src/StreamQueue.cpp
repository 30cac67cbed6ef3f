/*
 * Runs one completion queue on one thread: once started, each method has a call waiting for a
 * client, completions are handed to their calls, and stop() holds the shutdown back until no open
 * call is left.
 */
#include "StreamQueue.h"

namespace orlo {

CStreamQueue::CStreamQueue(grpc::ServerBuilder& builder)
    : m_queue(builder.AddCompletionQueue(true))
{
}

void CStreamQueue::serveReads(CStreamCall::RequestReads request, CStreamCall::Create create)
{
    m_methods.push_back({std::move(request), nullptr, std::move(create)});
}

void CStreamQueue::serveWrites(CStreamCall::RequestWrites request, CStreamCall::Create create)
{
    m_methods.push_back({nullptr, std::move(request), std::move(create)});
}

void CStreamQueue::start()
{
    for (const CStreamCall::CMethod& method : m_methods)
        requestCall(method);
    m_thread = std::thread([this] { drain(); });
}

void CStreamQueue::stop()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_allClosed.wait(lock, [this] { return m_open == 0; });
    }
    m_queue->Shutdown();
    // Without start() there is no thread, so the queue is drained here; gRPC wants it drained
    // before it is destroyed.
    if (m_thread.joinable())
        m_thread.join();
    else
        drain();
}

void CStreamQueue::requestCall(const CStreamCall::CMethod& method)
{
    {
        // Counted before the call exists, since its constructor posts at once.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_open;
    }
    new CStreamCall(*this, method);
}

void CStreamQueue::callClosed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (--m_open == 0)
        m_allClosed.notify_all();
}

void CStreamQueue::drain()
{
    void* tag = nullptr;
    bool ok = false;
    while (m_queue->Next(&tag, &ok))
        CStreamCall::completed(tag, ok);
}

} // namespace orlo
