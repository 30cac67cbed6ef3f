// Stream calls on gRPC's async API run by the stream queue for reactors shaped like the
// callback API's: a real server on loopback with three methods of the Orlo service, one of
// them unary for the client and served as a client stream of one message, called with the
// generated client. Each reactor writes down what it heard; the journal outlives it, so a
// reaction after OnDone shows as an entry after "done".

#include "StreamQueue.h"
#include "StreamReactor.h"

#include "orlo.grpc.pb.h"

#include <QtTest>

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using orlo::CStreamCall;
using orlo::CStreamQueue;
using orlo::CStreamReactor;

namespace {

// UploadFile, DownloadFile and SendMessage in a method table of their own, as the library has
// them: SendMessage's request read as a client stream's one message (the wire is the same).
class CService final : public grpc::Service {
public:
    enum { kUpload, kDownload, kMessage };

    CService()
    {
        add("/orlo.v1.Orlo/UploadFile", RpcType::CLIENT_STREAMING);
        add("/orlo.v1.Orlo/DownloadFile", RpcType::SERVER_STREAMING);
        add("/orlo.v1.Orlo/SendMessage", RpcType::CLIENT_STREAMING);
    }

    using grpc::Service::RequestAsyncClientStreaming;
    using grpc::Service::RequestAsyncServerStreaming;

private:
    using RpcType = grpc::internal::RpcMethod::RpcType;

    void add(const char* name, RpcType type)
    {
        AddMethod(new grpc::internal::RpcServiceMethod(name, type, nullptr));
        MarkMethodRaw(m_methods++);
    }

    int m_methods = 0;
};

constexpr std::size_t kChunkBytes = 16 * 1024;

grpc::ByteBuffer ToBuffer(const grpc::protobuf::MessageLite& message)
{
    const grpc::Slice slice(message.SerializeAsString());
    return grpc::ByteBuffer(&slice, 1);
}

template <class Message>
Message FromBuffer(const grpc::ByteBuffer& buffer)
{
    std::vector<grpc::Slice> slices;
    buffer.Dump(&slices);
    std::string bytes;
    for (const grpc::Slice& slice : slices)
        bytes.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
    Message message;
    message.ParseFromString(bytes);
    return message;
}

// What every reactor heard, in order, one list per call in the order the calls started.
class CJournal {
public:
    int add()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.emplace_back();
        return static_cast<int>(m_calls.size()) - 1;
    }
    void note(int call, const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls[static_cast<std::size_t>(call)].push_back(event);
    }
    int calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_calls.size());
    }
    QStringList of(int call) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QStringList events;
        if (call < static_cast<int>(m_calls.size()))
            for (const std::string& event : m_calls[static_cast<std::size_t>(call)])
                events << QString::fromStdString(event);
        return events;
    }
    bool ended(int call) const { return of(call).contains("done"); }

private:
    mutable std::mutex m_mutex;
    std::vector<std::vector<std::string>> m_calls; // guarded by m_mutex
};

// UploadFile: reads until the stream's end and answers with the count of data bytes; a
// header named "refuse" is refused at once, one named "refuse reading" with the next read
// in flight; for one named "probe" the end of the stream is told from a cut-off by sending
// the initial metadata first, as the library's receiver of files does.
class CUploadReactor final : public CStreamReactor {
public:
    CUploadReactor(CStreamCall& call, grpc::ByteBuffer* reply, CJournal& journal)
        : CStreamReactor(call)
        , m_reply(reply)
        , m_journal(journal)
        , m_id(journal.add())
    {
        StartRead(&m_raw);
    }

    void OnReadDone(bool ok) override
    {
        m_journal.note(m_id, ok ? "read" : "read end");
        if (!ok && m_probe) {
            StartSendInitialMetadata();
            return;
        }
        if (!ok) {
            answer();
            return;
        }
        const auto chunk = FromBuffer<orlo::v1::UploadFileChunk>(m_raw);
        m_probe = m_probe || chunk.header().file_name() == "probe";
        const bool reading = chunk.header().file_name() == "refuse reading";
        if (reading)
            StartRead(&m_raw);
        if (reading || chunk.header().file_name() == "refuse") {
            Finish(grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "refused"));
            return;
        }
        m_bytes += chunk.data().size();
        StartRead(&m_raw);
    }
    void OnSendInitialMetadataDone(bool ok) override
    {
        m_journal.note(m_id, ok ? "metadata sent" : "metadata failed");
        answer();
    }
    void OnCancel() override
    {
        m_journal.note(m_id, "cancel");
        Finish(grpc::Status::CANCELLED);
    }
    void OnDone() override { m_journal.note(m_id, "done"); }

private:
    void answer()
    {
        orlo::v1::Answer answer;
        answer.set_ok(true);
        answer.set_err_info(std::to_string(m_bytes));
        *m_reply = ToBuffer(answer);
        Finish(grpc::Status::OK);
    }

    grpc::ByteBuffer* const m_reply;
    CJournal& m_journal;
    const int m_id;
    grpc::ByteBuffer m_raw;
    std::size_t m_bytes = 0;
    bool m_probe = false;
};

// A reactor that the test may also finish, from its own thread and at any time, by release():
// only the first of its finishes goes to the call, since one after OnDone would reach a call
// that is gone.
class CHeldReactor : public CStreamReactor {
public:
    using CStreamReactor::CStreamReactor;
    virtual void release() = 0;

protected:
    // Whether this is the reactor's first finish.
    bool claim() { return !m_finished.exchange(true); }
    void end(const grpc::Status& status)
    {
        if (claim())
            Finish(status);
    }

private:
    std::atomic<bool> m_finished {false};
};

// DownloadFile; the request's path says what to send: "N" data chunks with the finish asked
// for right after the last write is started, "N elsewhere" the same with the finish from
// another thread, "endless" chunks until a write fails, "idle" nothing until cancelled,
// "held" nothing, and the finish only when the test releases it.
class CDownloadReactor final : public CHeldReactor {
public:
    CDownloadReactor(CStreamCall& call, const grpc::ByteBuffer* request, CJournal& journal)
        : CHeldReactor(call)
        , m_journal(journal)
        , m_id(journal.add())
    {
        const QString path = QString::fromStdString(FromBuffer<orlo::v1::DownloadFileRequest>(*request).path());
        m_endless = path == "endless";
        m_held = path == "held";
        m_elsewhere = path.endsWith(" elsewhere");
        m_left = path.section(' ', 0, 0).toInt();
        m_chunk.set_data(std::string(kChunkBytes, 'x'));
        m_written = ToBuffer(m_chunk);
        if (path != "idle" && !m_held)
            writeNext();
    }
    ~CDownloadReactor() override
    {
        if (m_finisher.joinable())
            m_finisher.join();
    }

    void OnWriteDone(bool ok) override
    {
        m_journal.note(m_id, ok ? "write" : "write failed");
        if (ok && (m_endless || m_left > 0))
            writeNext();
    }
    void OnCancel() override
    {
        m_journal.note(m_id, "cancel");
        if (!m_held)
            end(grpc::Status::CANCELLED);
    }
    void OnDone() override { m_journal.note(m_id, "done"); }

    void release() override { end(grpc::Status::CANCELLED); }

private:
    void writeNext()
    {
        if (!m_endless && m_left == 0) {
            end(grpc::Status::OK);
            return;
        }
        StartWrite(&m_written);
        if (m_endless || --m_left > 0)
            return;
        if (m_elsewhere)
            m_finisher = std::thread([this] { end(grpc::Status::OK); });
        else
            end(grpc::Status::OK);
    }

    CJournal& m_journal;
    const int m_id;
    orlo::v1::FileChunk m_chunk;
    grpc::ByteBuffer m_written;
    int m_left = 0;
    bool m_endless = false;
    bool m_elsewhere = false;
    bool m_held = false;
    std::thread m_finisher;
};

// SendMessage, answered only when the test says so, from its own thread, as a message box is
// by the operator; the reply carries the request's text back, and is filled whatever the
// status. A cancel is only written down, as the library passes it on to the host: the
// answer still comes, late.
class CMessageReactor final : public CHeldReactor {
public:
    CMessageReactor(CStreamCall& call, grpc::ByteBuffer* reply, CJournal& journal)
        : CHeldReactor(call)
        , m_reply(reply)
        , m_journal(journal)
        , m_id(journal.add())
    {
        StartRead(&m_request);
    }

    // The request is read (or the call is gone without it).
    bool read() const { return m_read; }
    void OnReadDone(bool ok) override
    {
        if (ok)
            m_text = FromBuffer<orlo::v1::SendMessageRequest>(m_request).text();
        m_read = true;
    }

    void answer(const grpc::Status& status)
    {
        if (!claim())
            return;
        m_journal.note(m_id, "answer");
        orlo::v1::SendMessageReply reply;
        reply.set_input_value(m_text);
        *m_reply = ToBuffer(reply);
        Finish(status);
    }
    void release() override { answer(grpc::Status(grpc::StatusCode::UNAVAILABLE, "Server stopping")); }
    void OnCancel() override { m_journal.note(m_id, "cancel"); }
    void OnDone() override { m_journal.note(m_id, "done"); }

private:
    grpc::ByteBuffer m_request;
    std::string m_text; // set on the queue's thread before m_read
    std::atomic<bool> m_read {false};
    grpc::ByteBuffer* const m_reply;
    CJournal& m_journal;
    const int m_id;
};

// A client's call on a thread of its own, so that the test acts while it waits. Cancelled
// and waited for when it goes, however the checks went.
class CClientCall final {
public:
    using Call = std::function<grpc::Status(grpc::ClientContext& context)>;

    explicit CClientCall(const Call& call)
        : m_thread([this, call] {
            m_status = call(m_context);
            m_returned = true;
        })
    {
    }
    ~CClientCall()
    {
        m_context.TryCancel();
        m_thread.join();
    }
    CClientCall(const CClientCall&) = delete;
    CClientCall& operator=(const CClientCall&) = delete;

    void cancel() { m_context.TryCancel(); }
    bool returned() const { return m_returned; }
    // Once returned.
    const grpc::Status& status() const { return m_status; }

private:
    grpc::ClientContext m_context;
    grpc::Status m_status;
    std::atomic<bool> m_returned {false};
    std::thread m_thread; // last: it uses the others
};

orlo::v1::UploadFileChunk HeaderChunk(const std::string& fileName)
{
    orlo::v1::UploadFileChunk chunk;
    chunk.mutable_header()->set_file_name(fileName);
    return chunk;
}

orlo::v1::UploadFileChunk DataChunk()
{
    orlo::v1::UploadFileChunk chunk;
    chunk.set_data(std::string(kChunkBytes, 'y'));
    return chunk;
}

} // namespace

class tst_StreamQueue : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clientStream_data();
    void clientStream();
    void serverStream_data();
    void serverStream();
    void halfCloseToldFromCutOff_data();
    void halfCloseToldFromCutOff();
    void cancelledMidStream_data();
    void cancelledMidStream();
    void shutdownWithCallsOpen();
    void unaryCall_data();
    void unaryCall();
    void stopWaitsForTheLastFinish_data();
    void stopWaitsForTheLastFinish();

private:
    CStreamReactor* keep(std::unique_ptr<CStreamReactor> reactor);
    template <class Reactor>
    Reactor* firstReactor();
    // The server's Shutdown, then the queue's stop: every completion drained.
    void stopServer();
    // Finishes every reactor the test may hold, unless it finished.
    void releaseHeld();
    // Each call ended once, with nothing after its end; cancelled: how many heard OnCancel.
    void verifyEnded(int cancelled);

    std::unique_ptr<CJournal> m_journal;
    std::unique_ptr<CService> m_service;
    std::unique_ptr<CStreamQueue> m_queue;
    std::unique_ptr<grpc::Server> m_server;
    std::unique_ptr<orlo::v1::Orlo::Stub> m_stub;
    // The reactors stay until the test ends, so that a late reaction is written down.
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CStreamReactor>> m_reactors; // guarded by m_mutex
};

void tst_StreamQueue::init()
{
    m_journal = std::make_unique<CJournal>();
    m_service = std::make_unique<CService>();
    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(m_service.get());
    m_queue = std::make_unique<CStreamQueue>(builder);
    m_queue->serveReads(
        [this](grpc::ServerContext* context, CStreamCall::Reader* reader, grpc::ServerCompletionQueue* queue,
               void* tag) { m_service->RequestAsyncClientStreaming(CService::kUpload, context, reader, queue, queue, tag); },
        [this](CStreamCall& call, grpc::ByteBuffer* reply) {
        return keep(std::make_unique<CUploadReactor>(call, reply, *m_journal));
    });
    m_queue->serveWrites(
        [this](grpc::ServerContext* context, grpc::ByteBuffer* request, CStreamCall::Writer* writer,
               grpc::ServerCompletionQueue* queue,
               void* tag) {
            m_service->RequestAsyncServerStreaming(CService::kDownload, context, request, writer, queue, queue, tag);
        },
        [this](CStreamCall& call, grpc::ByteBuffer* request) {
        return keep(std::make_unique<CDownloadReactor>(call, request, *m_journal));
    });
    m_queue->serveReads(
        [this](grpc::ServerContext* context, CStreamCall::Reader* reader, grpc::ServerCompletionQueue* queue,
               void* tag) { m_service->RequestAsyncClientStreaming(CService::kMessage, context, reader, queue, queue, tag); },
        [this](CStreamCall& call, grpc::ByteBuffer* reply) {
        return keep(std::make_unique<CMessageReactor>(call, reply, *m_journal));
    });
    m_server = builder.BuildAndStart();
    QVERIFY(m_server);
    QVERIFY(port != 0);
    m_queue->start();
    m_stub = orlo::v1::Orlo::NewStub(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
}

void tst_StreamQueue::cleanup()
{
    // A reactor still held after a failed check would hold the stop.
    if (m_server) {
        m_server->Shutdown(std::chrono::system_clock::now());
        releaseHeld();
    }
    stopServer();
    m_reactors.clear();
    m_stub.reset();
    m_queue.reset();
    m_service.reset();
}

CStreamReactor* tst_StreamQueue::keep(std::unique_ptr<CStreamReactor> reactor)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reactors.push_back(std::move(reactor));
    return m_reactors.back().get();
}

template <class Reactor>
Reactor* tst_StreamQueue::firstReactor()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reactors.empty() ? nullptr : dynamic_cast<Reactor*>(m_reactors.front().get());
}

void tst_StreamQueue::stopServer()
{
    if (!m_server)
        return;
    m_server->Shutdown(std::chrono::system_clock::now());
    m_queue->stop();
    m_server.reset();
}

void tst_StreamQueue::releaseHeld()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::unique_ptr<CStreamReactor>& reactor : m_reactors)
        if (auto* held = dynamic_cast<CHeldReactor*>(reactor.get()))
            held->release();
}

void tst_StreamQueue::verifyEnded(int cancelled)
{
    int heardCancel = 0;
    for (int call = 0; call < m_journal->calls(); ++call) {
        const QStringList events = m_journal->of(call);
        QCOMPARE(events.count("done"), 1);
        QCOMPARE(events.last(), QString("done"));
        QVERIFY2(events.count("cancel") <= 1, qPrintable(events.join(", ")));
        heardCancel += events.count("cancel");
    }
    QCOMPARE(heardCancel, cancelled);
}

void tst_StreamQueue::clientStream_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("answer");

    QTest::newRow("read to the half-close") << "a.mpf" << 5 << int(grpc::StatusCode::OK)
                                            << QString::number(5 * kChunkBytes);
    QTest::newRow("header only") << "a.mpf" << 0 << int(grpc::StatusCode::OK) << "0";
    QTest::newRow("refused while the client sends")
        << "refuse" << 50 << int(grpc::StatusCode::INVALID_ARGUMENT) << "";
    QTest::newRow("refused with a read in flight")
        << "refuse reading" << 50 << int(grpc::StatusCode::INVALID_ARGUMENT) << "";
}

// The reply set before Finish goes out with an OK status, an error without it; either way
// the call ends once.
void tst_StreamQueue::clientStream()
{
    QFETCH(QString, fileName);
    QFETCH(int, chunks);
    QFETCH(int, code);
    QFETCH(QString, answer);

    grpc::ClientContext context;
    orlo::v1::Answer reply;
    const auto writer = m_stub->UploadFile(&context, &reply);
    bool open = writer->Write(HeaderChunk(fileName.toStdString()));
    for (int i = 0; i < chunks && open; ++i)
        open = writer->Write(DataChunk());
    writer->WritesDone();
    const grpc::Status status = writer->Finish();
    QCOMPARE(int(status.error_code()), code);
    QCOMPARE(QString::fromStdString(reply.err_info()), answer);

    QTRY_VERIFY(m_journal->ended(0));
    stopServer();
    QCOMPARE(m_journal->calls(), 1);
    verifyEnded(0);
}

void tst_StreamQueue::serverStream_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("chunks");

    QTest::newRow("finish alone") << "0" << 0;
    QTest::newRow("finish beside the only write") << "1" << 1;
    QTest::newRow("finish beside the last of many") << "40" << 40;
    QTest::newRow("finish from another thread") << "40 elsewhere" << 40;
}

// Every chunk written reaches the client before the status, which comes once the write in
// flight at the finish is done.
void tst_StreamQueue::serverStream()
{
    QFETCH(QString, path);
    QFETCH(int, chunks);

    grpc::ClientContext context;
    orlo::v1::DownloadFileRequest request;
    request.set_path(path.toStdString());
    const auto reader = m_stub->DownloadFile(&context, request);
    int received = 0;
    for (orlo::v1::FileChunk chunk; reader->Read(&chunk);) {
        QCOMPARE(chunk.data().size(), kChunkBytes);
        ++received;
    }
    const grpc::Status status = reader->Finish();
    QCOMPARE(int(status.error_code()), int(grpc::StatusCode::OK));
    QCOMPARE(received, chunks);

    QTRY_VERIFY(m_journal->ended(0));
    stopServer();
    QStringList expected;
    for (int i = 0; i < chunks; ++i)
        expected << "write";
    QCOMPARE(m_journal->of(0), expected << "done");
}

void tst_StreamQueue::halfCloseToldFromCutOff_data()
{
    QTest::addColumn<bool>("cancel");

    QTest::newRow("half-closed") << false;
    QTest::newRow("cancelled") << true;
}

// A failed read says nothing of why; initial metadata still goes out after a half-close,
// never after a cancel (it fails, or the cancel's finish comes first and drops it).
void tst_StreamQueue::halfCloseToldFromCutOff()
{
    QFETCH(bool, cancel);

    grpc::ClientContext context;
    orlo::v1::Answer reply;
    const auto writer = m_stub->UploadFile(&context, &reply);
    QVERIFY(writer->Write(HeaderChunk("probe")));
    QVERIFY(writer->Write(DataChunk()));
    QTRY_COMPARE(m_journal->of(0).count("read"), 2);
    if (cancel)
        context.TryCancel();
    else
        writer->WritesDone();
    const grpc::Status status = writer->Finish();
    QCOMPARE(status.ok(), !cancel);

    QTRY_VERIFY(m_journal->ended(0));
    stopServer();
    QCOMPARE(m_journal->of(0).contains("metadata sent"), !cancel);
    verifyEnded(cancel ? 1 : 0);
}

void tst_StreamQueue::cancelledMidStream_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("read in flight") << "";
    QTest::newRow("write in flight") << "endless";
    QTest::newRow("nothing in flight") << "idle";
}

// The client's cancel reaches the reactor once, whatever it had in flight, and its end
// comes after it, last.
void tst_StreamQueue::cancelledMidStream()
{
    QFETCH(QString, path);

    grpc::ClientContext context;
    grpc::Status status;
    if (path.isEmpty()) {
        orlo::v1::Answer reply;
        const auto writer = m_stub->UploadFile(&context, &reply);
        QVERIFY(writer->Write(HeaderChunk("a.mpf")));
        QVERIFY(writer->Write(DataChunk()));
        QTRY_COMPARE(m_journal->of(0).count("read"), 2);
        context.TryCancel();
        status = writer->Finish();
    } else {
        orlo::v1::DownloadFileRequest request;
        request.set_path(path.toStdString());
        const auto reader = m_stub->DownloadFile(&context, request);
        orlo::v1::FileChunk chunk;
        if (path == "endless")
            QVERIFY(reader->Read(&chunk));
        QTRY_COMPARE(m_journal->calls(), 1);
        context.TryCancel();
        status = reader->Finish();
    }
    QCOMPARE(int(status.error_code()), int(grpc::StatusCode::CANCELLED));

    QTRY_VERIFY(m_journal->ended(0));
    stopServer();
    QCOMPARE(m_journal->calls(), 1);
    verifyEnded(1);
}

// Calls with a read, a write or nothing in flight when the server stops: each ends, and the
// stop returns.
void tst_StreamQueue::shutdownWithCallsOpen()
{
    grpc::ClientContext uploadContexts[2];
    std::vector<std::unique_ptr<grpc::ClientWriter<orlo::v1::UploadFileChunk>>> uploads;
    orlo::v1::Answer replies[2];
    for (int i = 0; i < 2; ++i) {
        uploads.push_back(m_stub->UploadFile(&uploadContexts[i], &replies[i]));
        QVERIFY(uploads.back()->Write(HeaderChunk("a.mpf")));
    }
    grpc::ClientContext downloadContexts[2];
    std::vector<std::unique_ptr<grpc::ClientReader<orlo::v1::FileChunk>>> downloads;
    const char* const paths[] = {"endless", "idle"};
    for (int i = 0; i < 2; ++i) {
        orlo::v1::DownloadFileRequest request;
        request.set_path(paths[i]);
        downloads.push_back(m_stub->DownloadFile(&downloadContexts[i], request));
    }
    QTRY_COMPARE(m_journal->calls(), 4);
    QTRY_VERIFY([this] {
        int reads = 0;
        int writes = 0;
        for (int call = 0; call < 4; ++call) {
            reads += m_journal->of(call).count("read");
            writes += m_journal->of(call).count("write");
        }
        return reads == 2 && writes > 0;
    }());

    stopServer();
    verifyEnded(4);
    // A client's status waits behind the messages it has not read.
    for (grpc::ClientContext& context : downloadContexts)
        context.TryCancel();
    for (const auto& upload : uploads)
        QVERIFY(!upload->Finish().ok());
    for (const auto& download : downloads)
        QVERIFY(!download->Finish().ok());
}

void tst_StreamQueue::unaryCall_data()
{
    QTest::addColumn<int>("answerCode");
    QTest::addColumn<QString>("clientEnd");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("journal");

    const int ok = int(grpc::StatusCode::OK);
    const int refused = int(grpc::StatusCode::FAILED_PRECONDITION);
    const QStringList answered {"answer", "done"};
    const QStringList late {"cancel", "answer", "done"};
    QTest::newRow("answered later") << ok << "" << ok << answered;
    QTest::newRow("refused later") << refused << "" << refused << answered;
    QTest::newRow("client cancels, answer pending") << ok << "cancel" << int(grpc::StatusCode::CANCELLED) << late;
    QTest::newRow("deadline passes, answer pending")
        << ok << "deadline" << int(grpc::StatusCode::DEADLINE_EXCEEDED) << late;
}

// The answer comes from another thread while the client waits; the reply goes out only with
// an OK status. A client that goes first is heard of once (OnCancel), at once; the late
// answer reaches no one, and the call ends only after it, last.
void tst_StreamQueue::unaryCall()
{
    QFETCH(int, answerCode);
    QFETCH(QString, clientEnd);
    QFETCH(int, code);
    QFETCH(QStringList, journal);

    orlo::v1::SendMessageRequest request;
    request.set_text("Tool worn?");
    orlo::v1::SendMessageReply reply;
    const bool deadline = clientEnd == "deadline";
    CClientCall client([&](grpc::ClientContext& context) {
        if (deadline)
            context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(2));
        return m_stub->SendMessage(&context, request, &reply);
    });
    CMessageReactor* pending = nullptr;
    QTRY_VERIFY((pending = firstReactor<CMessageReactor>()) != nullptr);
    QTRY_VERIFY(pending->read());
    if (clientEnd == "cancel")
        client.cancel();
    if (clientEnd.isEmpty()) {
        QVERIFY(!client.returned());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(m_journal->of(0).contains("cancel"), 30000);
        QTRY_VERIFY(client.returned());
    }

    pending->answer(answerCode == int(grpc::StatusCode::OK)
                        ? grpc::Status::OK
                        : grpc::Status(grpc::StatusCode(answerCode), "refused"));
    QTRY_VERIFY(client.returned());
    QCOMPARE(int(client.status().error_code()), code);
    QCOMPARE(QString::fromStdString(reply.input_value()),
             code == int(grpc::StatusCode::OK) ? QString("Tool worn?") : QString());

    QTRY_VERIFY(m_journal->ended(0));
    stopServer();
    QCOMPARE(m_journal->of(0), journal);
    verifyEnded(clientEnd.isEmpty() ? 0 : 1);
}

void tst_StreamQueue::stopWaitsForTheLastFinish_data()
{
    QTest::addColumn<bool>("unary");

    QTest::newRow("server stream") << false;
    QTest::newRow("unary") << true;
}

// A call that finishes only after the server's Shutdown, from another thread: the queue stays
// up until that finish is posted (one posted to a queue already shut down aborts).
void tst_StreamQueue::stopWaitsForTheLastFinish()
{
    QFETCH(bool, unary);

    orlo::v1::SendMessageReply reply;
    CClientCall client([&](grpc::ClientContext& context) {
        if (unary)
            return m_stub->SendMessage(&context, orlo::v1::SendMessageRequest(), &reply);
        orlo::v1::DownloadFileRequest request;
        request.set_path("held");
        return m_stub->DownloadFile(&context, request)->Finish();
    });
    // The reactor is kept once its constructor has returned.
    CHeldReactor* held = nullptr;
    QTRY_VERIFY((held = firstReactor<CHeldReactor>()) != nullptr);

    std::atomic<bool> stopped {false};
    std::thread stopper([this, &stopped] {
        stopServer();
        stopped = true;
    });
    // Released however the checks go, so that the stop returns.
    struct CRelease {
        CHeldReactor* reactor;
        std::thread& stopper;
        ~CRelease()
        {
            reactor->release();
            stopper.join();
        }
    };
    {
        const CRelease release {held, stopper};
        QTRY_VERIFY(m_journal->of(0).contains("cancel"));
        QVERIFY(!stopped);
    }
    QVERIFY(stopped);
    verifyEnded(1);
    client.cancel();
    QTRY_VERIFY(client.returned());
    QVERIFY(!client.status().ok());
}

QTEST_GUILESS_MAIN(tst_StreamQueue)
#include "tst_streamqueue.moc"
