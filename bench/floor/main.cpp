// orlo-floor-server [--callback|--hybrid|--async-streams] [PORT]: serves
// orlo.v1.Orlo on 127.0.0.1:PORT (0 or none: a free port) with gRPC's plain
// synchronous server, with its callback API (--callback), the API the server
// library is built on, or with the unary calls synchronous, each request taken
// as bytes and parsed here as the library parses it, and the streams on the
// callback API (--hybrid) or on the async API (--async-streams) in the same
// service. Ping and ReadRParameters are answered at once with nothing behind
// them (no token check, no CNC side). Every kind also carries the bare
// streams of a transfer, on raw messages so that they do no work per chunk that
// the server library does not: UploadFile reads every chunk unparsed and keeps
// nothing, DownloadFile sends the local file the request names in chunks of the
// server library's size, each made of the buffer it was read into. Every other
// method is left unimplemented. Prints "listening PORT" once it serves and runs
// until its standard input closes, so that it ends with the benchmark that
// started it.
#include "ToolHelp.h"
#include "orlo.grpc.pb.h"

#include <grpcpp/grpcpp.h>
#include <grpcpp/impl/codegen/proto_utils.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxValues = 10000;
// As the server library sends a file.
constexpr std::size_t kChunkBytes = 64 * 1024;

void AnswerPing(orlo::v1::PingReply& reply)
{
    reply.set_time_unix_ms(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// As many values as asked, all zero, so that the reply is as long as the real one.
void AnswerReadR(const orlo::v1::ReadRParametersRequest& request, orlo::v1::ReadRParametersReply& reply)
{
    reply.mutable_answer()->set_ok(true);
    for (int i = 0; i < std::min(request.count(), kMaxValues); ++i)
        reply.add_values(0.0);
}

// The header of a download: the file's size, or NOT_FOUND when it cannot be opened.
grpc::Status DownloadHeader(const std::string& path, int& fd, grpc::ByteBuffer& header)
{
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return grpc::Status(grpc::StatusCode::NOT_FOUND, "cannot open " + path);
    orlo::v1::FileChunk chunk;
    chunk.mutable_header()->mutable_answer()->set_ok(true);
    chunk.mutable_header()->set_size(static_cast<std::uint64_t>(st.st_size));
    bool own = false;
    return grpc::SerializationTraits<orlo::v1::FileChunk>::Serialize(chunk, &header, &own);
}

// The file's next piece as a data chunk made of the very buffer it was read into, the
// field's tag and length in front, as the server library sends it: no copy of the data
// beyond the read. False at the end of the file.
bool NextDataChunk(int fd, grpc::ByteBuffer& chunk)
{
    constexpr std::size_t Room = 4;
    std::unique_ptr<char[]> buffer(new char[Room + kChunkBytes]);
    const ssize_t n = ::read(fd, buffer.get() + Room, kChunkBytes);
    if (n <= 0)
        return false;
    unsigned char prefix[Room] = {(2 << 3) | 2};
    std::size_t length = 1;
    for (auto rest = static_cast<std::size_t>(n); rest != 0; rest >>= 7)
        prefix[length++] = static_cast<unsigned char>((rest & 0x7f) | (rest >= 0x80 ? 0x80 : 0));
    char* start = buffer.get() + Room - length;
    std::memcpy(start, prefix, length);
    grpc::Slice slice(start, length + static_cast<std::size_t>(n),
                      [](void* owned) { delete[] static_cast<char*>(owned); }, buffer.release());
    chunk = grpc::ByteBuffer(&slice, 1);
    return true;
}

// An upload's answer: ok.
grpc::Status UploadAnswer(grpc::ByteBuffer& reply)
{
    orlo::v1::Answer answer;
    answer.set_ok(true);
    bool own = false;
    return grpc::SerializationTraits<orlo::v1::Answer>::Serialize(answer, &reply, &own);
}

// Ping and ReadRParameters as generated, the streams of a transfer on raw messages: an
// upload's chunks read and dropped unparsed, a download's data chunks sent as the server
// library sends them (NextDataChunk), so that the floor does no work per chunk that the
// library does not.
class CFloorService final : public grpc::Service {
public:
    CFloorService()
    {
        using namespace grpc::internal;
        using Self = CFloorService;
        AddMethod(new RpcServiceMethod(
            "/orlo.v1.Orlo/Ping", RpcMethod::NORMAL_RPC,
            new RpcMethodHandler<Self, orlo::v1::PingRequest, orlo::v1::PingReply>(
                [](Self*, grpc::ServerContext*, const orlo::v1::PingRequest*, orlo::v1::PingReply* reply) {
            AnswerPing(*reply);
            return grpc::Status::OK;
        }, this)));
        AddMethod(new RpcServiceMethod(
            "/orlo.v1.Orlo/ReadRParameters", RpcMethod::NORMAL_RPC,
            new RpcMethodHandler<Self, orlo::v1::ReadRParametersRequest, orlo::v1::ReadRParametersReply>(
                [](Self*, grpc::ServerContext*, const orlo::v1::ReadRParametersRequest* request,
                   orlo::v1::ReadRParametersReply* reply) {
            AnswerReadR(*request, *reply);
            return grpc::Status::OK;
        }, this)));
        AddMethod(new RpcServiceMethod(
            "/orlo.v1.Orlo/UploadFile", RpcMethod::CLIENT_STREAMING,
            new ClientStreamingHandler<Self, grpc::ByteBuffer, grpc::ByteBuffer>(
                [](Self*, grpc::ServerContext*, grpc::ServerReader<grpc::ByteBuffer>* reader, grpc::ByteBuffer* reply) {
            grpc::ByteBuffer chunk;
            while (reader->Read(&chunk)) {
            }
            return UploadAnswer(*reply);
        }, this)));
        AddMethod(new RpcServiceMethod(
            "/orlo.v1.Orlo/DownloadFile", RpcMethod::SERVER_STREAMING,
            new ServerStreamingHandler<Self, orlo::v1::DownloadFileRequest, grpc::ByteBuffer>(
                [](Self*, grpc::ServerContext*, const orlo::v1::DownloadFileRequest* request,
                   grpc::ServerWriter<grpc::ByteBuffer>* writer) {
            int fd = -1;
            grpc::ByteBuffer chunk;
            const grpc::Status status = DownloadHeader(request->path(), fd, chunk);
            for (bool writing = status.ok() && writer->Write(chunk); writing && NextDataChunk(fd, chunk);)
                writing = writer->Write(chunk);
            if (fd >= 0)
                ::close(fd);
            return status;
        }, this)));
    }
};

// The bare streams of a transfer on the callback API, on raw messages as the synchronous
// floor's: every chunk read and dropped unparsed ...
class CCallbackUpload final : public grpc::ServerReadReactor<grpc::ByteBuffer> {
public:
    explicit CCallbackUpload(grpc::ByteBuffer* reply) : m_reply(reply) { StartRead(&m_chunk); }
    void OnReadDone(bool ok) override
    {
        if (ok) {
            StartRead(&m_chunk);
            return;
        }
        Finish(UploadAnswer(*m_reply));
    }
    void OnDone() override { delete this; }

private:
    grpc::ByteBuffer* m_reply;
    grpc::ByteBuffer m_chunk;
};

// ... and the local file the request names sent in data chunks as NextDataChunk makes them,
// one write at a time.
class CCallbackDownload final : public grpc::ServerWriteReactor<grpc::ByteBuffer> {
public:
    explicit CCallbackDownload(const std::string& path)
    {
        const grpc::Status status = DownloadHeader(path, m_fd, m_chunk);
        if (!status.ok()) {
            Finish(status);
            return;
        }
        StartWrite(&m_chunk);
    }
    ~CCallbackDownload() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    void OnWriteDone(bool ok) override
    {
        if (ok && NextDataChunk(m_fd, m_chunk)) {
            StartWrite(&m_chunk);
            return;
        }
        Finish(grpc::Status::OK);
    }
    void OnDone() override { delete this; }

private:
    int m_fd = -1;
    grpc::ByteBuffer m_chunk;
};

// The streams raw, as the synchronous floor's.
using CCallbackBase =
    orlo::v1::Orlo::WithRawCallbackMethod_UploadFile<orlo::v1::Orlo::WithRawCallbackMethod_DownloadFile<orlo::v1::Orlo::CallbackService>>;

class CCallbackFloorService final : public CCallbackBase {
    grpc::ServerUnaryReactor* Ping(grpc::CallbackServerContext* context, const orlo::v1::PingRequest*,
                                   orlo::v1::PingReply* reply) override
    {
        AnswerPing(*reply);
        return Finished(context);
    }
    grpc::ServerUnaryReactor* ReadRParameters(grpc::CallbackServerContext* context,
                                              const orlo::v1::ReadRParametersRequest* request,
                                              orlo::v1::ReadRParametersReply* reply) override
    {
        AnswerReadR(*request, *reply);
        return Finished(context);
    }
    grpc::ServerReadReactor<grpc::ByteBuffer>* UploadFile(grpc::CallbackServerContext*, grpc::ByteBuffer* reply) override
    {
        return new CCallbackUpload(reply);
    }
    grpc::ServerWriteReactor<grpc::ByteBuffer>* DownloadFile(grpc::CallbackServerContext*,
                                                             const grpc::ByteBuffer* rawRequest) override
    {
        grpc::ByteBuffer copy(*rawRequest);
        orlo::v1::DownloadFileRequest request;
        grpc::SerializationTraits<orlo::v1::DownloadFileRequest>::Deserialize(&copy, &request);
        return new CCallbackDownload(request.path());
    }
    static grpc::ServerUnaryReactor* Finished(grpc::CallbackServerContext* context)
    {
        grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
        reactor->Finish(grpc::Status::OK);
        return reactor;
    }
};

// The streams of a transfer on the async API: each call a state machine that the
// thread of the completion queue hands every finished step.
class CHybridFloorService;

class CAsyncCall {
public:
    CAsyncCall(CHybridFloorService& service, grpc::ServerCompletionQueue& cq)
        : m_service(service)
        , m_cq(cq)
    {
    }
    virtual ~CAsyncCall() = default;
    // The next step after the last one ended (ok: it succeeded); false once the call is over.
    virtual bool step(bool ok) = 0;

protected:
    CHybridFloorService& m_service;
    grpc::ServerCompletionQueue& m_cq;
    grpc::ServerContext m_context;
};

// Every chunk read and dropped; the next upload is asked for once this one has begun.
class CAsyncUpload final : public CAsyncCall {
public:
    CAsyncUpload(CHybridFloorService& service, grpc::ServerCompletionQueue& cq);
    bool step(bool ok) override;

private:
    enum class State { Waiting, Reading, Finishing };
    grpc::ServerAsyncReader<grpc::ByteBuffer, grpc::ByteBuffer> m_reader {&m_context};
    grpc::ByteBuffer m_chunk;
    grpc::ByteBuffer m_reply;
    State m_state = State::Waiting;
};

// The local file the request names, one chunk at a time.
class CAsyncDownload final : public CAsyncCall {
public:
    CAsyncDownload(CHybridFloorService& service, grpc::ServerCompletionQueue& cq);
    ~CAsyncDownload() override;
    bool step(bool ok) override;

private:
    enum class State { Waiting, Writing, Finishing };
    grpc::ServerAsyncWriter<grpc::ByteBuffer> m_writer {&m_context};
    orlo::v1::DownloadFileRequest m_request;
    int m_fd = -1;
    grpc::ByteBuffer m_chunk;
    State m_state = State::Waiting;
};

// The unary calls on the synchronous API with their requests taken as bytes and
// parsed here, in one service of its own method table with the streams on the
// callback API, or on the async API with a completion queue and thread of their
// own: gRPC's generated classes can mix the APIs only by leaving a method to a
// generic service. (A server with a callback method polls the network on the
// callback side only and hands each synchronous call to its thread; a queue of
// the async API that is not frequently polled leaves the polling to the
// synchronous threads.)
class CHybridFloorService final : public grpc::Service {
public:
    enum class Streams { Callback, Async };

    explicit CHybridFloorService(Streams streams)
    {
        addUnary<orlo::v1::PingRequest, orlo::v1::PingReply>(
            "/orlo.v1.Orlo/Ping", [](const orlo::v1::PingRequest&, orlo::v1::PingReply& reply) { AnswerPing(reply); });
        addUnary<orlo::v1::ReadRParametersRequest, orlo::v1::ReadRParametersReply>("/orlo.v1.Orlo/ReadRParameters",
                                                                                   AnswerReadR);
        m_upload = addStream("/orlo.v1.Orlo/UploadFile", grpc::internal::RpcMethod::CLIENT_STREAMING);
        m_download = addStream("/orlo.v1.Orlo/DownloadFile", grpc::internal::RpcMethod::SERVER_STREAMING);
        if (streams == Streams::Async) {
            MarkMethodAsync(m_upload);
            MarkMethodAsync(m_download);
            return;
        }
        MarkMethodCallback(
            m_upload, new grpc::internal::CallbackClientStreamingHandler<grpc::ByteBuffer, grpc::ByteBuffer>(
                          [](grpc::CallbackServerContext*, grpc::ByteBuffer* reply) { return new CCallbackUpload(reply); }));
        MarkMethodCallback(
            m_download,
            new grpc::internal::CallbackServerStreamingHandler<orlo::v1::DownloadFileRequest, grpc::ByteBuffer>(
                [](grpc::CallbackServerContext*, const orlo::v1::DownloadFileRequest* request) {
            return new CCallbackDownload(request->path());
        }));
    }

    // With Streams::Async, after the server started: serves the streams until cq shuts down.
    void serveStreams(grpc::ServerCompletionQueue& cq)
    {
        new CAsyncUpload(*this, cq);
        new CAsyncDownload(*this, cq);
        void* tag = nullptr;
        bool ok = false;
        while (cq.Next(&tag, &ok)) {
            auto* call = static_cast<CAsyncCall*>(tag);
            if (!call->step(ok))
                delete call;
        }
    }
    void requestUpload(grpc::ServerContext& context, grpc::internal::ServerAsyncStreamingInterface& reader,
                       grpc::ServerCompletionQueue& cq, void* tag)
    {
        RequestAsyncClientStreaming(m_upload, &context, &reader, &cq, &cq, tag);
    }
    void requestDownload(grpc::ServerContext& context, orlo::v1::DownloadFileRequest& request,
                         grpc::internal::ServerAsyncStreamingInterface& writer, grpc::ServerCompletionQueue& cq,
                         void* tag)
    {
        RequestAsyncServerStreaming(m_download, &context, &request, &writer, &cq, &cq, tag);
    }

private:
    template <class Request, class Reply, class Answer>
    void addUnary(const char* name, Answer answer)
    {
        using CHandler = grpc::internal::RpcMethodHandler<CHybridFloorService, grpc::ByteBuffer, grpc::ByteBuffer>;
        AddMethod(new grpc::internal::RpcServiceMethod(
            name, grpc::internal::RpcMethod::NORMAL_RPC,
            new CHandler(
                [answer](CHybridFloorService*, grpc::ServerContext*, const grpc::ByteBuffer* raw,
                         grpc::ByteBuffer* rawReply) {
            Request request;
            grpc::ByteBuffer shared(*raw);
            if (!grpc::GenericDeserialize<grpc::ProtoBufferReader, grpc::protobuf::MessageLite>(&shared, &request)
                     .ok())
                return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "malformed request");
            Reply reply;
            answer(request, reply);
            bool own = false;
            return grpc::GenericSerialize<grpc::ProtoBufferWriter, grpc::protobuf::MessageLite>(reply, rawReply, &own);
        }, this)));
        ++m_methods;
    }
    // The stream's index.
    int addStream(const char* name, grpc::internal::RpcMethod::RpcType type)
    {
        AddMethod(new grpc::internal::RpcServiceMethod(name, type, nullptr));
        return m_methods++;
    }

    int m_methods = 0;
    int m_upload = 0;
    int m_download = 0;
};

CAsyncUpload::CAsyncUpload(CHybridFloorService& service, grpc::ServerCompletionQueue& cq)
    : CAsyncCall(service, cq)
{
    service.requestUpload(m_context, m_reader, cq, this);
}

bool CAsyncUpload::step(bool ok)
{
    switch (m_state) {
    case State::Waiting:
        if (!ok)
            return false;
        new CAsyncUpload(m_service, m_cq);
        m_state = State::Reading;
        m_reader.Read(&m_chunk, this);
        return true;
    case State::Reading:
        if (ok) {
            m_reader.Read(&m_chunk, this);
            return true;
        }
        m_state = State::Finishing;
        m_reader.Finish(m_reply, UploadAnswer(m_reply), this);
        return true;
    case State::Finishing:
        break;
    }
    return false;
}

CAsyncDownload::CAsyncDownload(CHybridFloorService& service, grpc::ServerCompletionQueue& cq)
    : CAsyncCall(service, cq)
{
    service.requestDownload(m_context, m_request, m_writer, cq, this);
}

CAsyncDownload::~CAsyncDownload()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CAsyncDownload::step(bool ok)
{
    switch (m_state) {
    case State::Waiting: {
        if (!ok)
            return false;
        new CAsyncDownload(m_service, m_cq);
        const grpc::Status status = DownloadHeader(m_request.path(), m_fd, m_chunk);
        if (!status.ok()) {
            m_state = State::Finishing;
            m_writer.Finish(status, this);
            return true;
        }
        m_state = State::Writing;
        m_writer.Write(m_chunk, this);
        return true;
    }
    case State::Writing:
        if (ok && NextDataChunk(m_fd, m_chunk)) {
            m_writer.Write(m_chunk, this);
            return true;
        }
        m_state = State::Finishing;
        m_writer.Finish(grpc::Status::OK, this);
        return true;
    case State::Finishing:
        break;
    }
    return false;
}

const char* const kUsage =
    "usage: orlo-floor-server [--callback|--hybrid|--async-streams] [PORT]\n"
    "\n"
    "Serves orlo.v1.Orlo on 127.0.0.1:PORT (0 or none: a free port) with gRPC's plain\n"
    "synchronous server, or with its callback API (--callback), or with the unary calls\n"
    "synchronous and the streams on the callback API (--hybrid) or on the async API\n"
    "(--async-streams). Ping and ReadRParameters are answered at once with nothing\n"
    "behind them: the floor the benchmarks measure the link against. Prints\n"
    "\"listening PORT\" and runs until its standard input closes.\n";

} // namespace

int main(int argc, char* argv[])
{
    if (CToolHelp::asked(argc, argv))
        return CToolHelp::print(kUsage);
    const std::string api = argc > 1 && std::string(argv[1]).rfind("--", 0) == 0 ? argv[1] : "";
    const int portArgument = api.empty() ? 1 : 2;
    const int requestedPort = argc > portArgument ? std::atoi(argv[portArgument]) : 0;
    CFloorService syncService;
    CCallbackFloorService callbackService;
    CHybridFloorService hybridService(CHybridFloorService::Streams::Callback);
    CHybridFloorService asyncStreamsService(CHybridFloorService::Streams::Async);
    int port = 0;
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:" + std::to_string(requestedPort), grpc::InsecureServerCredentials(), &port);
    std::unique_ptr<grpc::ServerCompletionQueue> streamQueue;
    if (api.empty()) {
        builder.RegisterService(&syncService);
    } else if (api == "--callback") {
        builder.RegisterService(&callbackService);
    } else if (api == "--hybrid") {
        builder.RegisterService(&hybridService);
    } else if (api == "--async-streams") {
        builder.RegisterService(&asyncStreamsService);
        streamQueue = builder.AddCompletionQueue(false);
    } else {
        std::fprintf(stderr, "orlo-floor-server: unknown option %s\n%s", api.c_str(), kUsage);
        return 2;
    }
    const std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    if (!server || port == 0) {
        std::fprintf(stderr, "orlo-floor-server: cannot listen on 127.0.0.1:%d\n", requestedPort);
        return 1;
    }
    std::thread streams;
    if (streamQueue)
        streams = std::thread([&] { asyncStreamsService.serveStreams(*streamQueue); });
    std::printf("listening %d\n", port);
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
    }
    server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
    if (streamQueue) {
        streamQueue->Shutdown();
        streams.join();
    }
    return 0;
}
