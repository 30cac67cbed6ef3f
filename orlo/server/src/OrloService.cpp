/*
 * Registers the RPCs of orlo.v1.Orlo by hand with gRPC and connects each to the code that answers
 * it. Short calls go through addUnary() as plain functions, run on a worker when they need the
 * host or inline when they do not; file transfers, messages and subscriptions become objects
 * driven by m_streams. Requests and replies reach gRPC as raw byte buffers. What a client sends is
 * checked before the host's callbacks see it. A refusal by these checks is a gRPC error status,
 * while a failure reported by the host travels inside the Answer of a call that itself succeeds.
 */
#include "OrloService.h"

#include "DownloadGuard.h"
#include "FileReceiver.h"
#include "FileSender.h"
#include "MessageCall.h"
#include "OrloNetServer.h"
#include "RequestFirstLine.h"
#include "ServerUtil.h"
#include "Subscription.h"
#include "UnaryCall.h"

#include <grpcpp/impl/codegen/server_callback_handlers.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace orlo {

namespace {

// Shared by reading and writing, so both refuse with the same text. The limit is tested before the
// values are copied or the host is called.
grpc::Status TooManyR()
{
    return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT,
                        "At most " + std::to_string(kMaxRCount) + " R parameters per call");
}

void SetAnswer(orlo::v1::Answer* answer, bool ok, const std::string& errInfo)
{
    answer->set_ok(ok);
    answer->set_err_info(errInfo);
}

// Gives the part before the last slash: "/up/ab12/part.nc" becomes "/up/ab12". A path without a
// slash gives an empty string.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Errors are ignored on purpose: the file may already be gone, and calling this a second time does
// no harm.
void RemoveReceived(const std::string& path)
{
    unlink(path.c_str());
}

// The file has to go first, because rmdir() removes only an empty folder. If the host left
// something else in there, the folder stays.
void RemoveReceivedWithFolder(const std::string& path)
{
    unlink(path.c_str());
    rmdir(FolderOf(path).c_str());
}

// Called before a client's name is used in a path or passed on to the host. The log gets the name
// through Printable(), the client gets it through ValidUtf8(), as the raw bytes may suit neither a
// log line nor a status message.
grpc::Status CheckClientFileName(const CServerCore& core, const std::string& peer, const char* method,
                                 const std::string& name)
{
    std::string whyNot;
    if (IsPlainFileName(name, whyNot))
        return grpc::Status::OK;
    core.log().warning(std::string("Call refused: invalid file name. Peer=") + peer + ", Method=" + method
                       + ", FileName=" + Printable(name) + ", ErrInfo=" + whyNot);
    return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT,
                        "Invalid file name \"" + ValidUtf8(name) + "\": " + whyNot);
}

// A path no file of this system can have is refused before it costs the host anything: a
// client may send one of megabytes, and every copy of it on the way to the host's thread is
// paid by the operator panel too.
grpc::Status CheckClientPath(const CServerCore& core, const std::string& peer, const char* method,
                             const std::string& path)
{
    // Counts bytes, not characters, and a path of exactly kMaxPathBytes still passes.
    if (path.size() <= kMaxPathBytes)
        return grpc::Status::OK;
    core.logRefusal(peer, "Call refused: path too long",
                    std::string("Call refused: path too long. Peer=") + peer + ", Method=" + method
                        + ", Bytes=" + std::to_string(path.size()) + ", Path=" + Printable(path));
    return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT,
                        "Path too long: at most " + std::to_string(kMaxPathBytes) + " bytes");
}

// CheckFileExists for a folder of the library's own settings, answered without the host into
// ok, exists and errInfo: false when the path is the host's to answer.
bool OwnFileExists(const CServerCore& core, const std::string& path, bool& ok, bool& exists, std::string& errInfo)
{
    const CDownloadGuard guard(core.env().settings());
    // False leaves ok, exists and errInfo untouched, so the caller can go on to the host with its
    // own initial values.
    if (!guard.ownsPath(path))
        return false;
    std::string real;
    exists = guard.ownedFile(path, real);
    // Three results: a missing file is ok with exists false, an ordinary file is ok with exists
    // true, and a secret file is not ok and is reported as not existing, with the reason in
    // errInfo. The secret test uses the resolved path, which is there only when the file was
    // found.
    ok = !(exists && guard.isSecretPath(real));
    if (!ok) {
        exists = false;
        errInfo = CDownloadGuard::kSecretRefused;
    }
    return true;
}

// A download from a folder of the library's own settings, prepared without the host: false
// when the path is the host's to answer.
bool OwnDownload(const CServerCore& core, const std::string& peer, const std::string& src,
                 CFileSender::CSource& source)
{
    const CDownloadGuard guard(core.env().settings());
    if (!guard.ownsPath(src))
        return false;
    // A file missing from an owned folder is still a final answer: the function returns true with
    // a failed Answer, and the host is not asked. Secrecy is not decided here but by
    // source.refusal, which downloadFile() sets before this call.
    const bool found = guard.ownedFile(src, source.path);
    SetAnswer(&source.answer, found, found ? std::string() : std::string("File not found"));
    source.name = FileNameOf(src);
    core.log().info("Download from a folder of the settings. Peer=" + peer + ", File=" + ValidUtf8(src)
                    + ", Found=" + (found ? "1" : "0"));
    return true;
}

// Tells the host that a sent file is finished with, keepFile saying whether it has to stay. The
// work is posted to a worker so that the thread ending the transfer does not wait for the host.
void ReleaseDownload(const std::shared_ptr<CServerCore>& core, const std::string& peer, const std::string& src,
                     bool keepFile, const std::string& path)
{
    // Everything is captured by value, the core as a shared pointer, because the lambda may run
    // after the transfer and its call object are gone.
    auto release = [core, peer, src, keepFile, path] {
        std::string errInfo;
        if (!core->callbacks().releaseFile(peer, src, keepFile, path, errInfo))
            core->log().warning("Host could not release a sent file. File=" + path + ", ErrInfo=" + errInfo);
    };
    // A temporary copy must go even while stopping: releasing is the host's
    // file clean-up, which needs none of its other threads.
    if (core->workers().post(release) != CWorkerPool::Admission::Accepted)
        release();
}

} // namespace


namespace {

using RpcType = grpc::internal::RpcMethod::RpcType;

// The method's name in the log: the last part of its full name.
const char* MethodOf(const char* name)
{
    // Needs a name with a slash in it, since strrchr() would otherwise return null.
    // "/orlo.v1.Orlo/Ping" gives "Ping", a pointer into the given text, which must therefore live
    // as long as the result; the names registered here are literals.
    return std::strrchr(name, '/') + 1;
}

// The status stays OK even when the host refuses the program; the client has to look at the Answer
// for that.
grpc::Status SelectProgram(const CServerCore& core, const std::string& peer,
                           const orlo::v1::SelectProgramRequest& selection, orlo::v1::Answer& answer)
{
    const grpc::Status length = CheckClientPath(core, peer, "SelectProgram", selection.program());
    if (!length.ok())
        return length;
    std::string errInfo;
    const bool ok = core.callbacks().selectProgram(peer, selection.program(), errInfo);
    SetAnswer(&answer, ok, errInfo);
    return grpc::Status::OK;
}

grpc::Status ReadRParameters(const CServerCore& core, const std::string& peer,
                             const orlo::v1::ReadRParametersRequest& range, orlo::v1::ReadRParametersReply& answer)
{
    if (range.count() > kMaxRCount)
        return TooManyR();
    std::vector<double> values;
    std::string errInfo;
    const bool ok = core.callbacks().readRVar(peer, range.index(), range.count(), values, errInfo);
    SetAnswer(answer.mutable_answer(), ok, errInfo);
    // Values are copied only on success, so a failed read never carries a partly filled list.
    if (ok)
        answer.mutable_values()->Add(values.begin(), values.end());
    return grpc::Status::OK;
}

grpc::Status WriteRParameters(const CServerCore& core, const std::string& peer,
                              const orlo::v1::WriteRParametersRequest& writing, orlo::v1::Answer& answer)
{
    if (writing.values_size() > kMaxRCount)
        return TooManyR();
    const std::vector<double> values(writing.values().begin(), writing.values().end());
    std::string errInfo;
    const bool ok = core.callbacks().writeRVar(peer, writing.index(), values, errInfo);
    SetAnswer(&answer, ok, errInfo);
    return grpc::Status::OK;
}

grpc::Status CheckFileExists(const CServerCore& core, const std::string& peer,
                             const orlo::v1::CheckFileExistsRequest& file, orlo::v1::CheckFileExistsReply& answer)
{
    const grpc::Status length = CheckClientPath(core, peer, "CheckFileExists", file.path());
    if (!length.ok())
        return length;
    bool exists = false;
    bool ok = false;
    std::string errInfo;
    // Folders of the library's own settings are answered first; only a path outside them costs a
    // call to the host.
    if (!OwnFileExists(core, file.path(), ok, exists, errInfo))
        ok = core.callbacks().checkFileExists(peer, file.path(), exists, errInfo);
    SetAnswer(answer.mutable_answer(), ok, errInfo);
    answer.set_exists(exists);
    return grpc::Status::OK;
}

using DocumentCallback = bool (CCallbackTable::*)(const std::string& peer, std::string& content,
                                                  std::string& errInfo) const;

// The two document RPCs differ only in the callback that makes the document.
auto Document(DocumentCallback callback)
{
    // The returned lambda has the same parameters as the plain functions around it, so addUnary()
    // takes either. It holds only the member pointer; the callback table is looked up anew in each
    // call.
    return [callback](const CServerCore& core, const std::string& peer, const orlo::v1::GetDocumentRequest&,
                      orlo::v1::DocumentReply& answer) {
        std::string content;
        std::string errInfo;
        const bool ok = (core.callbacks().*callback)(peer, content, errInfo);
        SetAnswer(answer.mutable_answer(), ok, errInfo);
        answer.set_content(std::move(content));
        return grpc::Status::OK;
    };
}

grpc::Status GetSkipPosition(const CServerCore& core, const std::string& peer, const orlo::v1::GetSkipPositionRequest&,
                             orlo::v1::SkipPositionReply& answer)
{
    CCallbackTable::CSkipPosition position;
    std::string errInfo;
    const bool ok = core.callbacks().getSkipPosition(peer, position, errInfo);
    // The coordinates are sent whatever the result, so they mean something only when the Answer is
    // ok.
    SetAnswer(answer.mutable_answer(), ok, errInfo);
    answer.set_x(position.x);
    answer.set_y(position.y);
    answer.set_z(position.z);
    answer.set_a(position.a);
    answer.set_b(position.b);
    answer.set_c(position.c);
    return grpc::Status::OK;
}

// Needs no host, only the journal store of the core, and is therefore registered as Turn::Inline.
// The entries are moved into the reply, not copied.
grpc::Status ListJournals(CServerCore& core, const std::string&, const orlo::v1::ListJournalsRequest&,
                          orlo::v1::ListJournalsReply& answer)
{
    for (auto& journal : core.journals().list())
        *answer.add_journals() = std::move(journal);
    return grpc::Status::OK;
}

// Answers with the server's clock in Unix milliseconds without asking the host, so a reply shows
// that the server runs but says nothing about the host.
grpc::Status Ping(const CServerCore&, const std::string&, const orlo::v1::PingRequest&, orlo::v1::PingReply& answer)
{
    answer.set_time_unix_ms(NowUnixMs());
    return grpc::Status::OK;
}

} // namespace

// The order of the registrations decides the method indices, UploadFile being 0 and SelectProgram
// 1. The add functions keep m_methods in step with that; a method added past them would shift the
// later indices.
COrloService::COrloService(std::shared_ptr<CServerCore> core, grpc::ServerBuilder& builder)
    : m_core(std::move(core))
    , m_streams(builder)
{
    using namespace orlo::v1;
    addReads("/orlo.v1.Orlo/UploadFile",
             [this](CStreamCall& call, grpc::ByteBuffer* reply) { return uploadFile(call, reply); });
    addUnary<SelectProgramRequest, Answer>("/orlo.v1.Orlo/SelectProgram", Turn::Host, SelectProgram);
    addUnary<ReadRParametersRequest, ReadRParametersReply>("/orlo.v1.Orlo/ReadRParameters", Turn::Host,
                                                           ReadRParameters);
    addUnary<WriteRParametersRequest, Answer>("/orlo.v1.Orlo/WriteRParameters", Turn::Host, WriteRParameters);
    // Captures m_core under the name core, because the constructor's parameter of that name has
    // been moved from and is empty by now.
    addAnswerLater("/orlo.v1.Orlo/SendMessage", [core = m_core](CStreamCall& call, const grpc::ByteBuffer* request,
                                                                grpc::ByteBuffer* reply) {
        return new CMessageCall(core, call, request, reply);
    });
    addUnary<CheckFileExistsRequest, CheckFileExistsReply>("/orlo.v1.Orlo/CheckFileExists", Turn::Host,
                                                           CheckFileExists);
    addWrites("/orlo.v1.Orlo/DownloadFile",
              [this](CStreamCall& call, grpc::ByteBuffer* request) { return downloadFile(call, request); });
    addUnary<GetDocumentRequest, DocumentReply>("/orlo.v1.Orlo/GetMachineConfiguration", Turn::Host,
                                                Document(&CCallbackTable::getMachineConfiguration));
    addUnary<GetDocumentRequest, DocumentReply>("/orlo.v1.Orlo/GetCalibrationResult", Turn::Host,
                                                Document(&CCallbackTable::getCalibrationResult));
    addUnary<GetSkipPositionRequest, SkipPositionReply>("/orlo.v1.Orlo/GetSkipPosition", Turn::Host,
                                                        GetSkipPosition);
    addReads("/orlo.v1.Orlo/SendRequestFile",
             [this](CStreamCall& call, grpc::ByteBuffer* reply) { return sendRequestFile(call, reply); });
    addWrites("/orlo.v1.Orlo/Subscribe", [core = m_core](CStreamCall& call, grpc::ByteBuffer* request) {
        return new CSubscription(core, call, request);
    });
    // Inline calls take no turn on a worker, so they must stay short and must not call into the
    // host.
    addUnary<ListJournalsRequest, ListJournalsReply>("/orlo.v1.Orlo/ListJournals", Turn::Inline, ListJournals);
    addWrites("/orlo.v1.Orlo/FetchJournal",
              [this](CStreamCall& call, grpc::ByteBuffer* request) { return fetchJournal(call, request); });
    addUnary<PingRequest, PingReply>("/orlo.v1.Orlo/Ping", Turn::Inline, Ping);
}

// Registers one short call. Request and Reply are given explicitly because gRPC itself sees only
// byte buffers here; CUnaryCall gets both types and the work to run between them. AddMethod() and
// MarkMethodRawCallback() take over the objects made with new.
template <class Request, class Reply, class Work>
void COrloService::addUnary(const char* name, Turn turn, Work work)
{
    using CHandler = grpc::internal::CallbackUnaryHandler<grpc::ByteBuffer, grpc::ByteBuffer>;
    auto core = m_core;
    const char* method = MethodOf(name);
    AddMethod(new grpc::internal::RpcServiceMethod(name, RpcType::NORMAL_RPC, nullptr));
    // m_methods still holds the index of the method just added, so it may be incremented only
    // after this call.
    MarkMethodRawCallback(m_methods, new CHandler([core, method, turn, work](grpc::CallbackServerContext* context,
                                                                            const grpc::ByteBuffer* request,
                                                                            grpc::ByteBuffer* reply) {
        // The peer is read while the context is at hand and copied into the lambda, so work that
        // runs later on a worker does not need the context for it.
        auto answer = [core, work, peer = PlainPeer(context->peer())](const Request& r, Reply& a) {
            return work(*core, peer, r, a);
        };
        return turn == Turn::Host
            ? CUnaryCall::onWorker<Request, Reply>(core, context, method, request, reply, answer)
            : CUnaryCall::inline_<Request, Reply>(core, context, method, request, reply, answer);
    }));
    ++m_methods;
}

// Returns the index of the new method and then counts it. The request functions need exactly this
// index to wait for calls of the right method, and the raw mark lets them work with byte buffers.
int COrloService::addAsync(const char* name, RpcType type)
{
    AddMethod(new grpc::internal::RpcServiceMethod(name, type, nullptr));
    MarkMethodRaw(m_methods);
    return m_methods++;
}

// Hands m_streams two things: how to ask gRPC for the next call of this method, and how to make
// the object that serves it. The lambda captures this because the request function belongs to the
// service, so the service must outlive m_streams' use of it.
void COrloService::addReads(const char* name, CStreamCall::Create create)
{
    const int index = addAsync(name, RpcType::CLIENT_STREAMING);
    m_streams.serveReads(
        [this, index](grpc::ServerContext* context, CStreamCall::Reader* reader, grpc::ServerCompletionQueue* queue,
                      void* tag) { RequestAsyncClientStreaming(index, context, reader, queue, queue, tag); },
        std::move(create));
}

// For a call with one request and one reply where the reply may come long after the request,
// without holding a thread in between. It is unary for the client, but served from the completion
// queue like the streams.
void COrloService::addAnswerLater(const char* name, CStreamCall::CreateUnary create)
{
    const int index = addAsync(name, RpcType::NORMAL_RPC);
    m_streams.serveUnary([this, index](grpc::ServerContext* context, grpc::ByteBuffer* request,
                                       CStreamCall::Responder* responder, grpc::ServerCompletionQueue* queue,
                                       void* tag) {
        RequestAsyncUnary(index, context, request, responder, queue, queue, tag);
    }, std::move(create));
}

void COrloService::addWrites(const char* name, CStreamCall::Create create)
{
    const int index = addAsync(name, RpcType::SERVER_STREAMING);
    m_streams.serveWrites([this, index](grpc::ServerContext* context, grpc::ByteBuffer* request,
                                        CStreamCall::Writer* writer, grpc::ServerCompletionQueue* queue,
                                        void* tag) {
        RequestAsyncServerStreaming(index, context, request, writer, queue, queue, tag);
    }, std::move(create));
}

// Makes a fresh folder for one upload, so that files of the same name from two clients cannot
// meet. mkdir() both tests and creates in one step; mode 0700 keeps other users out.
bool COrloService::newReceiveFolder(std::string& folder) const
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string name = SecureRandomHex(8);
        if (name.empty())
            break;
        folder = m_core->env().uploadDir() + "/" + name;
        if (mkdir(folder.c_str(), 0700) == 0)
            return true;
        // Only a name already taken is worth another try, at most eight in all; an error such as a
        // full disk or missing rights would just come again.
        if (errno != EEXIST)
            break;
    }
    m_core->log().error("Cannot create a folder for a received file. ErrInfo=" + ErrnoText(errno));
    return false;
}

CStreamReactor* COrloService::uploadFile(CStreamCall& call, grpc::ByteBuffer* reply)
{
    static constexpr const char* method = "UploadFile";
    auto core = m_core;
    const std::string peer = PlainPeer(call.context()->peer());
    // Shared between the two lambdas: begin stores the type from the header, complete passes it to
    // the host once the whole file is there.
    auto fileType = std::make_shared<int>(0);
    auto begin = [this, core, peer, fileType](const orlo::v1::UploadFileChunk& chunk, std::string& path) {
        // The name is checked before a folder is made, so a refused upload leaves nothing on the
        // disk.
        const std::string& name = chunk.header().file_name();
        const grpc::Status check = CheckClientFileName(*core, peer, method, name);
        if (!check.ok())
            return check;
        std::string folder;
        if (!newReceiveFolder(folder))
            return grpc::Status(grpc::StatusCode::INTERNAL, "Cannot store the received file");
        *fileType = chunk.header().file_type();
        // The client's file name is kept inside the random folder, so the host gets a path that
        // ends in the name the client gave.
        path = folder + "/" + name;
        return grpc::Status::OK;
    };
    auto complete = [core, peer, fileType](const std::string& path, orlo::v1::Answer& answer) {
        std::string errInfo;
        // The file is removed right after this call, so the host has to be finished with the path
        // when it returns.
        const bool ok = core->callbacks().uploadFile(peer, *fileType, path, errInfo);
        core->log().info("Upload handed to the host. Peer=" + peer + ", FileName=" + FileNameOf(path)
                         + ", FileType=" + std::to_string(*fileType) + ", Ok=" + (ok ? "1" : "0"));
        // The host moved the file away, or deleted it; nothing of it stays here.
        RemoveReceivedWithFolder(path);
        SetAnswer(&answer, ok, errInfo);
        return grpc::Status::OK;
    };
    return new CFileReceiver<orlo::v1::UploadFileChunk, orlo::v1::Answer>(
        core, call, method, reply, begin, complete, RemoveReceivedWithFolder);
}

// Receives a request file, reads from it the name of the result the client wants, registers the
// request and hands the file to the host. Unlike an upload, the file stays on disk after success,
// since the host still has to work on it.
CStreamReactor* COrloService::sendRequestFile(CStreamCall& call, grpc::ByteBuffer* reply)
{
    static constexpr const char* method = "SendRequestFile";
    auto core = m_core;
    const std::string peer = PlainPeer(call.context()->peer());
    const std::string clientId = CServerCore::clientIdOf(*call.context());
    auto clientName = std::make_shared<std::string>();
    auto begin = [core, peer, clientName](const orlo::v1::RequestFileChunk& chunk, std::string& path) {
        *clientName = chunk.header().file_name();
        const grpc::Status check = CheckClientFileName(*core, peer, method, *clientName);
        if (!check.ok())
            return check;
        // Stored under a random name, so equal names from several clients do not overwrite each
        // other; the client's own name goes along separately for the host and the log.
        const std::string name = SecureRandomHex(16);
        if (name.empty())
            return grpc::Status(grpc::StatusCode::INTERNAL, "Cannot store the received file");
        path = core->env().requestDir() + "/" + name + ".tmp";
        return grpc::Status::OK;
    };
    auto complete = [core, peer, clientId, clientName](const std::string& path, orlo::v1::RequestFileReply& answer) {
        std::string content;
        std::string errInfo;
        // The file is read back because the result name stands in its content, not in the header.
        // Each way out of here that refuses the request removes the file first.
        if (!ReadWholeFile(path, core->env().settings().uploadMaxBytes(), content, errInfo)) {
            RemoveReceived(path);
            core->log().error("Cannot read received request file. ErrInfo=" + errInfo);
            return grpc::Status(grpc::StatusCode::INTERNAL, "Cannot read the received request file");
        }
        // The host writes the result under the name the request gives: a name
        // that leaves the answer folder is refused here.
        const std::string resultName = RequestedResultName(content);
        std::string whyNot;
        // A request without a result name is allowed; only a name that is given has to be a plain
        // one.
        if (!resultName.empty() && !IsPlainFileName(resultName, whyNot)) {
            RemoveReceived(path);
            core->log().warning("Request file refused: invalid result file name. Peer=" + peer + ", ReqFile="
                                + *clientName + ", ResultFile=" + Printable(resultName));
            return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT,
                                "Invalid result file name \"" + ValidUtf8(resultName) + "\": " + whyNot);
        }
        CAnswerWatcher::CRequest request {peer, clientId, *clientName, path, resultName};
        // Registered before the host gets the file, so the entry and its id exist whatever the
        // host does during the call. Success confirms it with handedOver(), a refusal takes it out
        // again together with the file.
        const std::uint64_t id = core->answers().add(request);
        const bool ok = core->callbacks().receivedReqFile(peer, *clientName, path, errInfo);
        if (ok) {
            core->answers().handedOver(id);
        } else {
            core->answers().remove(id);
            RemoveReceived(path);
        }
        core->log().info("Request file handed to the host. Peer=" + peer + ", ReqFile=" + *clientName
                         + ", RequestId=" + std::to_string(id) + ", Ok=" + (ok ? "1" : "0"));
        SetAnswer(answer.mutable_answer(), ok, errInfo);
        // An id goes to the client only when the host accepted; after a refusal it is 0, as the
        // entry has been removed.
        answer.set_request_id(ok ? id : 0);
        answer.set_result_file_name(ValidUtf8(resultName));
        return grpc::Status::OK;
    };
    return new CFileReceiver<orlo::v1::RequestFileChunk, orlo::v1::RequestFileReply>(
        core, call, method, reply, begin, complete, RemoveReceived);
}

CStreamReactor* COrloService::downloadFile(CStreamCall& call, const grpc::ByteBuffer* request)
{
    auto core = m_core;
    const std::string peer = PlainPeer(call.context()->peer());
    // Shared with the lambda below: the sender is given this message to fill from the request, and
    // the lambda reads the path from it afterwards.
    auto download = std::make_shared<orlo::v1::DownloadFileRequest>();
    return new CFileSender(core, call, "DownloadFile", request, download,
                           [core, peer, download](CFileSender::CSource& source) {
        const std::string src = download->path();
        const grpc::Status length = CheckClientPath(*core, peer, "DownloadFile", src);
        if (!length.ok())
            return length;
        // Set before the source is chosen, so it covers files of the host as well as those from
        // the settings' folders. It judges the open descriptor, not the path, and an empty string
        // means there is no objection.
        source.refusal = [core](int fd) {
            return CDownloadGuard(core->env().settings()).isSecret(fd) ? std::string(CDownloadGuard::kSecretRefused)
                                                                       : std::string();
        };
        if (OwnDownload(*core, peer, src, source))
            return grpc::Status::OK;
        CCallbackTable::CDownloadSource file;
        std::string errInfo;
        const bool ok = core->callbacks().downloadFile(peer, src, file, errInfo);
        SetAnswer(&source.answer, ok, errInfo);
        source.path = file.filePath;
        // The name comes from the path the client asked for, since the host may serve a temporary
        // copy with another name.
        source.name = FileNameOf(src);
        // The host is told when the file is no longer needed; a temporary copy
        // it made also when the request failed.
        if (!file.filePath.empty() && (ok || file.needRemove)) {
            // Runs for a broken transfer as well as a complete one; the flag only goes to the log.
            // keepFile is the opposite of needRemove, so a temporary copy is released with false
            // and an original with true.
            source.onEnd = [core, peer, src, file](bool complete) {
                core->log().info("Download ended. Peer=" + peer + ", File=" + ValidUtf8(src)
                                 + ", Complete=" + (complete ? "1" : "0"));
                ReleaseDownload(core, peer, src, !file.needRemove, file.filePath);
            };
        }
        return grpc::Status::OK;
    });
}

// Sends a journal from the core's own store, without the host. It shares CFileSender with
// downloadFile(), so only the choice of the file and the action at the end differ.
CStreamReactor* COrloService::fetchJournal(CStreamCall& call, const grpc::ByteBuffer* request)
{
    auto core = m_core;
    auto fetch = std::make_shared<orlo::v1::FetchJournalRequest>();
    const std::string peer = PlainPeer(call.context()->peer());
    return new CFileSender(core, call, "FetchJournal", request, fetch,
                           [core, peer, fetch](CFileSender::CSource& source) {
        const std::string name = fetch->name();
        // The name must be a plain one before pathOf() looks it up, so that a client can name a
        // journal but not a place.
        const grpc::Status check = CheckClientFileName(*core, peer, "FetchJournal", name);
        if (!check.ok())
            return check;
        const bool markReceived = fetch->mark_received();
        std::string path;
        std::string errInfo;
        const bool ok = core->journals().pathOf(name, path, errInfo);
        // The error text passes through ValidUtf8() because a protobuf string field must hold
        // valid UTF-8.
        SetAnswer(&source.answer, ok, ValidUtf8(errInfo));
        source.path = path;
        source.name = name;
        // No action is set unless the client asked for the mark and the journal was found. A
        // transfer that breaks off ends with complete false and leaves the journal unmarked, so it
        // does not count as received.
        if (ok && markReceived) {
            source.onEnd = [core, name](bool complete) {
                if (complete)
                    core->journals().markReceived(name);
            };
        }
        return grpc::Status::OK;
    });
}

} // namespace orlo
