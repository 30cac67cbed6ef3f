#include "StreamCall.h"

#include "StreamQueue.h"
#include "StreamReactor.h"

#include <cassert>

namespace orlo {

namespace {

// A client stream's end: the reply goes out only with an OK status.
void PostFinish(CStreamCall::Reader& stream, const grpc::ByteBuffer& reply, const grpc::Status& status, void* tag)
{
    if (status.ok())
        stream.Finish(reply, status, tag);
    else
        stream.FinishWithError(status, tag);
}

} // namespace

CStreamCall::CStreamCall(CStreamQueue& queue, const CMethod& method)
    : m_queue(queue)
    , m_method(method)
    , m_reader(method.requestReads ? std::make_unique<Reader>(&m_context) : nullptr)
    , m_writer(method.requestWrites ? std::make_unique<Writer>(&m_context) : nullptr)
{
    // Comes back only for a call that started (ok), and then also when it was cancelled
    // before its finish: the one sign of a cancel the async API gives.
    m_context.AsyncNotifyWhenDone(&m_endTag);
    if (m_reader)
        m_method.requestReads(&m_context, m_reader.get(), &m_queue.completionQueue(), &m_startTag);
    else
        m_method.requestWrites(&m_context, &m_message, m_writer.get(), &m_queue.completionQueue(), &m_startTag);
}

void CStreamCall::completed(void* tag, bool ok)
{
    CTag* const step = static_cast<CTag*>(tag);
    (step->call->*step->step)(ok);
}

void CStreamCall::startRead(grpc::ByteBuffer* message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    assert(m_reader && !m_reading);
    if (m_finishAsked)
        return;
    m_reading = true;
    m_reader->Read(message, &m_readTag);
}

void CStreamCall::startWrite(const grpc::ByteBuffer* message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    assert(m_writer && !m_writing);
    if (m_finishAsked)
        return;
    m_writing = true;
    m_writer->Write(*message, &m_writeTag);
}

void CStreamCall::startSendInitialMetadata()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    assert((m_reader || m_writer) && !m_sendingMetadata);
    if (m_finishAsked)
        return;
    m_sendingMetadata = true;
    if (m_reader)
        m_reader->SendInitialMetadata(&m_metadataTag);
    else
        m_writer->SendInitialMetadata(&m_metadataTag);
}

void CStreamCall::finish(const grpc::Status& status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_finishAsked)
        return;
    m_finishAsked = true;
    m_status = status;
    // A finish beside a write could reach the client before the write's message.
    if (!m_writing)
        postFinishLocked();
}

void CStreamCall::started(bool ok)
{
    if (!ok) {
        // The server shuts down: no call came, and no done notification will.
        m_queue.callClosed();
        delete this;
        return;
    }
    m_queue.requestCall(m_method);
    m_reactor = m_method.create(*this, &m_message);
}

void CStreamCall::readDone(bool ok)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reading = false;
    }
    m_reactor->OnReadDone(ok);
    endIfIdle();
}

void CStreamCall::writeDone(bool ok)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writing = false;
        if (m_finishAsked && !m_finishPosted)
            postFinishLocked();
    }
    m_reactor->OnWriteDone(ok);
    endIfIdle();
}

void CStreamCall::metadataDone(bool ok)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sendingMetadata = false;
    }
    m_reactor->OnSendInitialMetadataDone(ok);
    endIfIdle();
}

void CStreamCall::finishDone(bool)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finishBack = true;
    }
    endIfIdle();
}

void CStreamCall::ended(bool)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_endBack = true;
    }
    // Valid only now that the notification is back.
    if (m_context.IsCancelled())
        m_reactor->OnCancel();
    endIfIdle();
}

void CStreamCall::postFinishLocked()
{
    m_finishPosted = true;
    if (m_writer)
        m_writer->Finish(m_status, &m_finishTag);
    else
        PostFinish(*m_reader, m_message, m_status, &m_finishTag);
    // Nothing of this call is posted after its finish: the queue may shut down.
    m_queue.callClosed();
}

void CStreamCall::endIfIdle()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_reading || m_writing || m_sendingMetadata || !m_finishBack || !m_endBack)
            return;
    }
    m_reactor->OnDone();
    delete this;
}

} // namespace orlo
