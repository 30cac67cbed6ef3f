/*
 * Passes each operation of a reactor straight to its call, which does the locking and drops what
 * comes after a finish.
 */
#include "StreamReactor.h"

#include "StreamCall.h"

namespace orlo {

void CStreamReactor::StartRead(grpc::ByteBuffer* message)
{
    m_call.startRead(message);
}

void CStreamReactor::StartWrite(const grpc::ByteBuffer* message)
{
    m_call.startWrite(message);
}

void CStreamReactor::StartSendInitialMetadata()
{
    m_call.startSendInitialMetadata();
}

void CStreamReactor::Finish(const grpc::Status& status)
{
    m_call.finish(status);
}

} // namespace orlo
