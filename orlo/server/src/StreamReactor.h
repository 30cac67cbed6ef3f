#pragma once

#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/status.h>

namespace orlo {

class CStreamCall;

// A stream class's side of a call that runs on gRPC's async API (CStreamCall), shaped
// like the callback API's reactors so that a stream written for them moves with few
// changes. The call keeps the callback API's promises: at most one read and one write in
// flight, a Finish asked for while a write is in flight waits for it, OnCancel at most
// once and only for a call that was cancelled, OnDone exactly once and last.
class CStreamReactor {
public:
    explicit CStreamReactor(CStreamCall& call)
        : m_call(call)
    {
    }
    virtual ~CStreamReactor() = default;
    CStreamReactor(const CStreamReactor&) = delete;
    CStreamReactor& operator=(const CStreamReactor&) = delete;

    // The reactions run one at a time on the thread of the call's queue, which every
    // stream of the server shares: they must not block.
    virtual void OnReadDone(bool /*ok*/) {}
    virtual void OnWriteDone(bool /*ok*/) {}
    virtual void OnSendInitialMetadataDone(bool /*ok*/) {}
    virtual void OnCancel() {}
    // Once the finish and the call's end are both known and nothing is in flight; the
    // reactor may delete itself here, the call goes right after.
    virtual void OnDone() = 0;

protected:
    // The operations may be started from any thread. A client stream reads and a server
    // stream writes; once Finish is asked for, later operations are dropped.
    void StartRead(grpc::ByteBuffer* message);
    // message stays alive until OnWriteDone.
    void StartWrite(const grpc::ByteBuffer* message);
    void StartSendInitialMetadata();
    // A client stream's reply, when status is OK, is the buffer its reactor
    // was created with; otherwise none goes out. Only the first Finish counts. OnDone
    // waits for it, even after OnCancel: a reactor that does not finish holds the call, and
    // the queue's stop.
    void Finish(const grpc::Status& status);

private:
    CStreamCall& m_call;
};

} // namespace orlo
