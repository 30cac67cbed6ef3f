// Every request message of the server library, in process: the real library started on a
// loopback port behind the test host's callbacks, called through a generic gRPC stub with the
// raw message bytes of the input (not necessarily valid protocol buffers).
//
// Input: one byte choosing the method, then messages, each a two-byte little-endian length
// and its bytes (the last one takes what is left). Properties: every call ends with a status
// the protocol names for a refusal (never UNKNOWN, INTERNAL, DATA_LOSS or UNAUTHENTICATED with
// the right token); calls that wait for nothing end well within their deadline; a request file
// that the plug-in reads as a read-variable request gets the result name the plug-in will
// write; and nothing is written outside the library's folder.

#include "FuzzSandbox.h"
#include "FuzzSupport.h"

#include "ServerFixture.h"
#include "TestHost.h"
#include "api/ReqFileParser.h"

#include <orlo.pb.h>

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>

#include <QDir>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SMethod {
    const char* name;
    bool waits; // may legitimately run into its deadline (a stream that stays open, the operator)
};

const SMethod kMethods[] = {
    {"UploadFile", false},         {"SelectProgram", false},    {"ReadRParameters", false},
    {"WriteRParameters", false},   {"SendMessage", true},       {"CheckFileExists", false},
    {"DownloadFile", false},       {"GetMachineConfiguration", false}, {"GetCalibrationResult", false},
    {"GetSkipPosition", false},    {"SendRequestFile", false},  {"Subscribe", true},
    {"ListJournals", false},       {"FetchJournal", false},     {"Ping", false},
};
constexpr int kMethodCount = sizeof kMethods / sizeof kMethods[0];
constexpr int kMaxMessages = 8;
constexpr int kMaxReplies = 64;

struct SCall {
    grpc::Status status;
    std::vector<std::string> replies;
    std::chrono::milliseconds took{0};
};

std::vector<std::string> messagesOf(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> messages;
    std::size_t at = 0;
    while (at < size && messages.size() < kMaxMessages) {
        std::size_t length = data[at];
        if (at + 1 < size)
            length |= std::size_t(data[at + 1]) << 8;
        at = std::min(size, at + 2);
        length = std::min(length, size - at);
        messages.emplace_back(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    return messages;
}

grpc::ByteBuffer bufferOf(const std::string& bytes)
{
    grpc::Slice slice(bytes);
    return grpc::ByteBuffer(&slice, 1);
}

std::string bytesOf(const grpc::ByteBuffer& buffer)
{
    std::vector<grpc::Slice> slices;
    std::string bytes;
    if (buffer.Dump(&slices).ok()) {
        for (const grpc::Slice& slice : slices)
            bytes.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
    }
    return bytes;
}

// One step of the call on its completion queue; false when the step did not complete.
bool step(grpc::CompletionQueue& cq, void* tag)
{
    void* got = nullptr;
    bool ok = false;
    FUZZ_REQUIRE(cq.Next(&got, &ok), QStringLiteral("completion queue shut down"));
    FUZZ_REQUIRE(got == tag, QStringLiteral("completion out of order"));
    return ok;
}

// The whole call as any client could make it: every message, the end of the writes, every
// reply, the status.
SCall call(grpc::GenericStub& stub, const std::string& token, const SMethod& method, const std::vector<std::string>& messages)
{
    const auto started = std::chrono::steady_clock::now();
    grpc::ClientContext context;
    context.AddMetadata("authorization", "Bearer " + token);
    context.set_deadline(std::chrono::system_clock::now()
                         + (method.waits ? std::chrono::milliseconds(300) : std::chrono::milliseconds(10000)));
    grpc::CompletionQueue cq;
    std::unique_ptr<grpc::GenericClientAsyncReaderWriter> stream =
        stub.PrepareCall(&context, std::string("/orlo.v1.Orlo/") + method.name, &cq);
    int tag = 0;
    stream->StartCall(&tag);
    bool open = step(cq, &tag);
    for (const std::string& message : messages) {
        if (!open)
            break;
        stream->Write(bufferOf(message), &tag);
        open = step(cq, &tag);
    }
    if (open) {
        stream->WritesDone(&tag);
        open = step(cq, &tag);
    }
    SCall result;
    grpc::ByteBuffer reply;
    for (int i = 0; i < kMaxReplies; ++i) {
        stream->Read(&reply, &tag);
        if (!step(cq, &tag))
            break;
        result.replies.push_back(bytesOf(reply));
    }
    if (result.replies.size() == kMaxReplies)
        context.TryCancel();
    stream->Finish(&result.status, &tag);
    step(cq, &tag);
    cq.Shutdown();
    void* ignored = nullptr;
    bool ignoredOk = false;
    while (cq.Next(&ignored, &ignoredOk)) {
    }
    result.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return result;
}

// The result name the plug-in will write for this request file, empty when it writes none.
QString pluginResultName(const std::string& content)
{
    const QString file = FuzzInputFile(QStringLiteral("request.req"), reinterpret_cast<const std::uint8_t*>(content.data()),
                                       content.size());
    QString line;
    QString errInfo;
    ReqFileInfo info;
    if (CReqFileParser::readFirstLine(file, line, errInfo) != 0 || CReqFileParser::parseFirstLine(line, info, errInfo) != 0
        || info.reqCode != 4 || info.params.size() < 2)
        return QString();
    return info.params.at(1).trimmed();
}

void checkRequestFile(const std::vector<std::string>& messages, const SCall& result)
{
    orlo::v1::RequestFileReply reply;
    if (!result.status.ok() || result.replies.size() != 1 || !reply.ParseFromString(result.replies.front()))
        return;
    std::string content;
    for (const std::string& message : messages) {
        orlo::v1::RequestFileChunk chunk;
        if (chunk.ParseFromString(message) && chunk.part_case() == orlo::v1::RequestFileChunk::kData)
            content += chunk.data();
    }
    const QString expected = pluginResultName(content);
    const QString named = QString::fromStdString(reply.result_file_name());
    if (reply.answer().ok() && !expected.isEmpty())
        FUZZ_REQUIRE(named == expected, QStringLiteral("library expects result \"%1\", the plug-in writes \"%2\"").arg(named, expected));
}

void checkStatus(const SMethod& method, const SCall& result)
{
    const grpc::StatusCode code = result.status.error_code();
    const QString what = QStringLiteral("%1: status %2 \"%3\" after %4 ms")
                             .arg(QLatin1String(method.name))
                             .arg(int(code))
                             .arg(QString::fromStdString(result.status.error_message()))
                             .arg(result.took.count());
    FUZZ_REQUIRE(code != grpc::UNKNOWN && code != grpc::INTERNAL && code != grpc::DATA_LOSS && code != grpc::UNAUTHENTICATED, what);
    FUZZ_REQUIRE(code != grpc::UNIMPLEMENTED, what);
    FUZZ_REQUIRE(method.waits || code != grpc::DEADLINE_EXCEEDED, what);
}

struct SFixture {
    CFuzzSandbox sandbox{{QStringLiteral("cwd")}};
    CServerFixture server;
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<grpc::GenericStub> stub;
    std::string token;
    QStringList appEntries;

    SFixture()
    {
        // A relative path written by the library would land here.
        FUZZ_REQUIRE(QDir::setCurrent(sandbox.path(QStringLiteral("cwd"))), QStringLiteral("no working folder"));
        // Every callback answers with success. Not reset between inputs: a callback may still
        // be reading the host's values when the call's end reaches the client.
        CTestHost::instance().reset();
        FUZZ_REQUIRE(server.create() && server.start(), QStringLiteral("the server library does not start"));
        channel = grpc::CreateChannel(server.server().toStdString(), grpc::InsecureChannelCredentials());
        stub = std::make_unique<grpc::GenericStub>(channel);
        token = server.token().toStdString();
        appEntries = QDir(server.appDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzEnsureApplication();
    static SFixture f;
    if (size == 0)
        return 0;
    const SMethod& method = kMethods[data[0] % kMethodCount];
    const std::vector<std::string> messages = messagesOf(data + 1, size - 1);
    const SCall result = call(*f.stub, f.token, method, messages);
    checkStatus(method, result);
    if (std::string(method.name) == "SendRequestFile")
        checkRequestFile(messages, result);

    const QStringList stray = f.sandbox.strayEntries() + QDir(f.sandbox.path(QStringLiteral("cwd"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    FUZZ_REQUIRE(stray.isEmpty(), QStringLiteral("written outside the library's folder: ") + stray.join(QLatin1Char(' ')));
    const QStringList appEntries = QDir(f.server.appDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    FUZZ_REQUIRE(appEntries == f.appEntries, QStringLiteral("application folder now holds ") + appEntries.join(QLatin1Char(' ')));
    return 0;
}
