#pragma once

#include <grpcpp/server_context.h>
#include <grpcpp/support/async_stream.h>
#include <grpcpp/support/byte_buffer.h>

#include <functional>
#include <memory>
#include <mutex>

namespace orlo {

class CStreamQueue;
class CStreamReactor;

// One call of a stream method on gRPC's async API, with its messages as raw bytes: asks for
// the call, asks for the method's next call once this one starts, then carries out what its
// reactor starts and hands it each completion. It owns its context and its stream; it
// deletes itself after its reactor's OnDone. The unary calls run here as client streams of
// one message (CUnaryCall).
class CStreamCall final {
public:
    using Reader = grpc::ServerAsyncReader<grpc::ByteBuffer, grpc::ByteBuffer>;
    using Writer = grpc::ServerAsyncWriter<grpc::ByteBuffer>;
    // Ask the service for the method's next call (its generated RequestX or its own table's
    // RequestAsync...Streaming), the completion queue given as both queues.
    using RequestReads = std::function<void(grpc::ServerContext*, Reader*, grpc::ServerCompletionQueue*, void* tag)>;
    using RequestWrites = std::function<void(grpc::ServerContext*, grpc::ByteBuffer* request, Writer*,
                                             grpc::ServerCompletionQueue*, void* tag)>;
    // The reactor of a call that started, on the queue's thread. message: a server stream's
    // request, or the place for a client stream's reply.
    using Create = std::function<CStreamReactor*(CStreamCall& call, grpc::ByteBuffer* message)>;

    // A method: exactly one of the two requests is set.
    struct CMethod {
        RequestReads requestReads;
        RequestWrites requestWrites;
        Create create;
    };

    // Asks for the method's next call on queue's completion queue.
    CStreamCall(CStreamQueue& queue, const CMethod& method);
    CStreamCall(const CStreamCall&) = delete;
    CStreamCall& operator=(const CStreamCall&) = delete;

    grpc::ServerContext* context() { return &m_context; }

    // A completion of the queue: tag is one of a call's.
    static void completed(void* tag, bool ok);

    // CStreamReactor's operations; from any thread.
    void startRead(grpc::ByteBuffer* message);
    void startWrite(const grpc::ByteBuffer* message);
    void startSendInitialMetadata();
    void finish(const grpc::Status& status);

private:
    // A completion's tag: the step of this call that ended.
    struct CTag {
        CStreamCall* call;
        void (CStreamCall::*step)(bool ok);
    };

    ~CStreamCall() = default;

    void started(bool ok);
    void readDone(bool ok);
    void writeDone(bool ok);
    void metadataDone(bool ok);
    void finishDone(bool ok);
    void ended(bool ok);
    // With m_mutex held.
    void postFinishLocked();
    // Runs OnDone and deletes the call once nothing of it is outstanding.
    void endIfIdle();

    CStreamQueue& m_queue;
    const CMethod& m_method;
    grpc::ServerContext m_context;
    // A server stream's request, or a client stream's reply.
    grpc::ByteBuffer m_message;
    const std::unique_ptr<Reader> m_reader;
    const std::unique_ptr<Writer> m_writer;
    // Set on start, on the queue's thread, before any other completion of the call.
    CStreamReactor* m_reactor = nullptr;

    CTag m_startTag {this, &CStreamCall::started};
    CTag m_readTag {this, &CStreamCall::readDone};
    CTag m_writeTag {this, &CStreamCall::writeDone};
    CTag m_metadataTag {this, &CStreamCall::metadataDone};
    CTag m_finishTag {this, &CStreamCall::finishDone};
    CTag m_endTag {this, &CStreamCall::ended};

    // Operations start on any thread, completions come on the queue's.
    std::mutex m_mutex;
    bool m_reading = false;         // guarded by m_mutex
    bool m_writing = false;         // guarded by m_mutex
    bool m_sendingMetadata = false; // guarded by m_mutex
    bool m_finishAsked = false;     // guarded by m_mutex
    bool m_finishPosted = false;    // guarded by m_mutex
    bool m_finishBack = false;      // guarded by m_mutex
    bool m_endBack = false;         // guarded by m_mutex; the done notification
    grpc::Status m_status;          // guarded by m_mutex; the finish asked for
};

} // namespace orlo
