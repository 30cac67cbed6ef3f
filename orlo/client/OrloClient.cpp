/*
 * Wraps the gRPC stub in blocking calls that return a bool and explain themselves in errInfo. Each
 * call builds its own context, has prepare() add the token and client id, and passes the status
 * through failed() or answered(), which record it per thread for lastCode() and
 * lastFailedLocally(). Uploads share sendFile() and downloads share receiveFile(); in both, the
 * first message carries a header and the rest carry data. An event stream outlives the call that
 * opens it, so CSubscription owns its context and reader and keeps its own status code.
 */
#include "OrloClient.h"

#include <grpcpp/grpcpp.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

namespace {

// Size of one upload message: a file of 150000 bytes goes out as 65536, 65536 and 18928.
constexpr qint64 kChunkBytes = 64 * 1024;
// gRPC's default limit is 4 MB; a message above the limit fails the call.
constexpr int kMaxReceiveMessageBytes = 96 * 1024 * 1024;

// Per thread, so that a call made elsewhere cannot overwrite the result between a failure and the
// question about it. The values belong to the thread's last call through any client object, not to
// one client.
thread_local grpc::StatusCode t_lastCode = grpc::StatusCode::OK;
thread_local bool t_lastLocal = false;

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString Text(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace

// Without a given id the client takes a random one and keeps it for its lifetime. gRPC connects
// lazily, so a wrong address does not show here but as the failure of the first call.
COrloClient::COrloClient(const COptions& options)
    : m_clientId(options.clientId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : options.clientId)
    , m_authorization("Bearer " + Utf8(options.token))
{
    std::shared_ptr<grpc::ChannelCredentials> credentials = grpc::InsecureChannelCredentials();
    if (!options.caFile.isEmpty()) {
        QFile ca(options.caFile);
        grpc::SslCredentialsOptions ssl;
        if (ca.open(QIODevice::ReadOnly))
            ssl.pem_root_certs = ca.readAll().toStdString();
        credentials = grpc::SslCredentials(ssl);
    }
    grpc::ChannelArguments args;
    // Each client object its own connection: the server tells clients apart
    // by connection.
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    // While a call is open, a silent connection is probed after 20 seconds and given up 10 seconds
    // later, so a dead peer is noticed after about half a minute.
    args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 20000);
    args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 10000);
    args.SetMaxReceiveMessageSize(kMaxReceiveMessageBytes);
    m_channel = grpc::CreateCustomChannel(Utf8(options.server), credentials, args);
    m_stub = orlo::v1::Orlo::NewStub(m_channel);
}

COrloClient::~COrloClient() = default;

QString COrloClient::defaultTokenFile(const QString& appDir)
{
    return appDir + QStringLiteral("/orlo/OrloNetServer.token");
}

bool COrloClient::readTokenFile(const QString& path, QString& token, QString& errInfo)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errInfo = QStringLiteral("Cannot read token file %1: %2").arg(path, file.errorString());
        return false;
    }
    // Trimming drops the newline an editor leaves at the end; the token goes into a metadata
    // value, where a line break is not allowed. At most 4096 bytes are read.
    token = QString::fromUtf8(file.read(4096)).trimmed();
    if (token.isEmpty()) {
        errInfo = QStringLiteral("Token file %1 is empty").arg(path);
        return false;
    }
    return true;
}

grpc::StatusCode COrloClient::lastCode()
{
    return t_lastCode;
}

bool COrloClient::lastFailedLocally()
{
    return t_lastLocal;
}

bool COrloClient::failLocally(QString& errInfo, const QString& text)
{
    // The server reported nothing, so the code is OK although the call failed; lastFailedLocally()
    // is what tells this case from a refusal in the server's answer. The result is false so that
    // callers can return it directly.
    t_lastCode = grpc::StatusCode::OK;
    t_lastLocal = true;
    errInfo = text;
    return false;
}

void COrloClient::prepare(grpc::ClientContext& context) const
{
    // Metadata must be in place before the call starts, and a gRPC context serves a single call.
    // That is why each method makes a new one.
    context.AddMetadata("authorization", m_authorization);
    context.AddMetadata("orlo-client-id", Utf8(m_clientId));
}

bool COrloClient::failed(const grpc::Status& status, QString& errInfo)
{
    // Recorded for successes too, so an older failure does not linger. On success errInfo is left
    // as it was; methods whose reply has no Answer clear it beforehand.
    t_lastCode = status.error_code();
    t_lastLocal = false;
    if (status.ok())
        return false;
    errInfo = Text(status.error_message());
    if (errInfo.isEmpty())
        errInfo = QStringLiteral("Call failed with status %1").arg(static_cast<int>(status.error_code()));
    return true;
}

bool COrloClient::answered(const grpc::Status& status, const orlo::v1::Answer& answer, QString& errInfo)
{
    if (failed(status, errInfo))
        return false;
    // The call went through, but the server may still have said no: then the result is false while
    // lastCode() is OK. The text is copied in both cases, so errInfo can be non-empty after a
    // success.
    errInfo = Text(answer.err_info());
    return answer.ok();
}

bool COrloClient::ping(QString& errInfo, qint64* serverTimeUnixMs)
{
    grpc::ClientContext context;
    prepare(context);
    orlo::v1::PingReply reply;
    errInfo.clear();
    if (failed(m_stub->Ping(&context, orlo::v1::PingRequest(), &reply), errInfo))
        return false;
    if (serverTimeUnixMs)
        *serverTimeUnixMs = reply.time_unix_ms();
    return true;
}

template <class Chunk, class Header>
bool COrloClient::sendFile(std::unique_ptr<grpc::ClientWriter<Chunk>> writer, grpc::ClientContext& context,
                           const QString& localPath, Header header, const Progress& progress, QString& errInfo)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        // The stream was already opened by the caller, so it has to be cancelled and finished
        // before its context and reply go out of scope.
        context.TryCancel();
        writer->Finish();
        return failLocally(errInfo, QStringLiteral("Cannot open %1: %2").arg(localPath, file.errorString()));
    }
    const quint64 total = static_cast<quint64>(file.size());
    header.set_size(total);
    Chunk chunk;
    *chunk.mutable_header() = header;
    // The header travels alone in the first message, with the size the file had when it was
    // opened. A false result here or below means the stream is broken and further writes are
    // pointless.
    bool writing = writer->Write(chunk);
    quint64 done = 0;
    while (writing && !file.atEnd()) {
        const QByteArray data = file.read(kChunkBytes);
        // A read error yields nothing without reaching the end of the file; leaving here keeps the
        // loop from spinning.
        if (data.isEmpty())
            break;
        chunk.set_data(data.constData(), static_cast<std::size_t>(data.size()));
        writing = writer->Write(chunk);
        done += static_cast<quint64>(data.size());
        if (progress)
            progress(done, total);
    }
    // A server that refused early ends the stream; its status says why.
    if (writing)
        writer->WritesDone();
    // The reply object belongs to the caller and is filled by the time Finish() returns, so it may
    // be read only after this method has returned true.
    return !failed(writer->Finish(), errInfo);
}

bool COrloClient::uploadFile(int fileType, const QString& localPath, QString& errInfo, const Progress& progress,
                             const QString& remoteName)
{
    grpc::ClientContext context;
    prepare(context);
    orlo::v1::Answer reply;
    orlo::v1::UploadFileHeader header;
    header.set_file_type(static_cast<orlo::v1::FileType>(fileType));
    // Without a remote name the server gets the last part of the local path, not the directories.
    header.set_file_name(Utf8(remoteName.isEmpty() ? QFileInfo(localPath).fileName() : remoteName));
    if (!sendFile(m_stub->UploadFile(&context, &reply), context, localPath, header, progress, errInfo))
        return false;
    errInfo = Text(reply.err_info());
    return reply.ok();
}

bool COrloClient::sendRequestFile(const QString& localPath, quint64& requestId, QString& resultFileName,
                                  QString& errInfo, const QString& remoteName)
{
    grpc::ClientContext context;
    prepare(context);
    orlo::v1::RequestFileReply reply;
    orlo::v1::RequestFileHeader header;
    header.set_file_name(Utf8(remoteName.isEmpty() ? QFileInfo(localPath).fileName() : remoteName));
    if (!sendFile(m_stub->SendRequestFile(&context, &reply), context, localPath, header, {}, errInfo))
        return false;
    // Set even when the answer is a refusal, but left untouched when the transfer itself failed.
    requestId = reply.request_id();
    resultFileName = Text(reply.result_file_name());
    errInfo = Text(reply.answer().err_info());
    return reply.answer().ok();
}

bool COrloClient::selectProgram(const QString& program, QString& errInfo)
{
    grpc::ClientContext context;
    prepare(context);
    orlo::v1::SelectProgramRequest request;
    request.set_program(Utf8(program));
    orlo::v1::Answer reply;
    const grpc::Status status = m_stub->SelectProgram(&context, request, &reply);
    return answered(status, reply, errInfo);
}

bool COrloClient::readR(int index, int count, QList<double>& values, QString& errInfo)
{
    grpc::ClientContext context;
    prepare(context);
    orlo::v1::ReadRParametersRequest request;
    request.set_index(index);
    request.set_count(count);
    orlo::v1::ReadRParametersReply reply;
    const grpc::Status status = m_stub->ReadRParameters(&context, request, &reply);
    // The list is replaced before the status is checked, so a failed call cannot leave values from
    // an earlier reading in it.
    values.clear();
    for (const double value : reply.values())
        values.append(value);
    return answered(status, reply.answer(), errInfo);
}

bool COrloClient::writeR(int index, const QList<double>& values, QString& errInfo)
{
    grpc::ClientContext context;
    prepare(context);
    orlo::v1::WriteRParametersRequest request;
    request.set_index(index);
    for (const double value : values)
        request.add_values(value);
    orlo::v1::Answer reply;
    const grpc::Status status = m_stub->WriteRParameters(&context, request, &reply);
    return answered(status, reply, errInfo);
}

bool COrloClient::sendMessage(quint64 id, int type, int style, const QString& text, const QString& inputName,
                              int& clickedButton, QString& inputValue, QString& errInfo, int timeoutMs)
{
    grpc::ClientContext context;
    prepare(context);
    // Zero or a negative timeout sets no deadline and waits as long as the server takes. Otherwise
    // the call ends with DEADLINE_EXCEEDED.
    if (timeoutMs > 0)
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(timeoutMs));
    orlo::v1::SendMessageRequest request;
    request.set_id(id);
    request.set_type(type);
    request.set_style(style);
    request.set_text(Utf8(text));
    request.set_input_name(Utf8(inputName));
    orlo::v1::SendMessageReply reply;
    const grpc::Status status = m_stub->SendMessage(&context, request, &reply);
    // Both outputs are written whatever the status is; they mean something only when the result is
    // true.
    clickedButton = reply.clicked_button();
    inputValue = Text(reply.input_value());
    return answered(status, reply.answer(), errInfo);
}

bool COrloClient::checkFileExists(const QString& path, bool& exists, QString& errInfo)
{
    grpc::ClientContext context;
    prepare(context);
    orlo::v1::CheckFileExistsRequest request;
    request.set_path(Utf8(path));
    orlo::v1::CheckFileExistsReply reply;
    const grpc::Status status = m_stub->CheckFileExists(&context, request, &reply);
    // A failed call leaves this at the reply's default, false. Check the return value before
    // taking it as "no such file".
    exists = reply.exists();
    return answered(status, reply.answer(), errInfo);
}

bool COrloClient::receiveFile(grpc::ClientReader<orlo::v1::FileChunk>& reader, grpc::ClientContext& context,
                              const QString& localPath, const Progress& progress, QString& errInfo)
{
    orlo::v1::FileChunk chunk;
    if (!reader.Read(&chunk) || !chunk.has_header()) {
        const grpc::Status status = reader.Finish();
        // If the status is an error, failed() has set the text. An OK status without a header
        // leaves errInfo alone, so it gets a text of its own.
        if (!failed(status, errInfo))
            errInfo = QStringLiteral("The server sent no file header");
        return false;
    }
    const orlo::v1::FileHeader header = chunk.header();
    if (!header.answer().ok()) {
        context.TryCancel();
        reader.Finish();
        // The server's refusal is in the header, so the CANCELLED that our own TryCancel() causes
        // must not be seen. These values match what answered() leaves after a refusal.
        t_lastCode = grpc::StatusCode::OK;
        t_lastLocal = false;
        errInfo = Text(header.answer().err_info());
        return false;
    }
    // Written under a temporary name: an interrupted transfer leaves no
    // damaged file behind.
    QSaveFile file(localPath);
    if (!file.open(QIODevice::WriteOnly)) {
        context.TryCancel();
        reader.Finish();
        return failLocally(errInfo, QStringLiteral("Cannot write %1: %2").arg(localPath, file.errorString()));
    }
    quint64 done = 0;
    bool writeOk = true;
    while (writeOk && reader.Read(&chunk)) {
        const std::string& data = chunk.data();
        writeOk = file.write(data.data(), static_cast<qint64>(data.size())) == static_cast<qint64>(data.size());
        done += data.size();
        if (progress)
            progress(done, header.size());
    }
    if (!writeOk) {
        // Cancel before Finish(): the server may still be sending, and nobody reads the remaining
        // chunks any more.
        context.TryCancel();
        reader.Finish();
        return failLocally(errInfo, QStringLiteral("Cannot write %1: %2").arg(localPath, file.errorString()));
    }
    // Returning before commit() discards the temporary file, and a file that already stood at
    // localPath keeps its old content.
    if (failed(reader.Finish(), errInfo))
        return false;
    // An OK status does not prove that all the data came. If the header promised 1000 bytes and
    // 900 arrived, the file is dropped with "Transfer incomplete: 900 of 1000 bytes".
    if (done != header.size()) {
        errInfo = QStringLiteral("Transfer incomplete: %1 of %2 bytes").arg(done).arg(header.size());
        return false;
    }
    // Only here does the new content take the place of localPath; a failure to do so counts as a
    // local one.
    if (!file.commit())
        return failLocally(errInfo, QStringLiteral("Cannot write %1: %2").arg(localPath, file.errorString()));
    errInfo = Text(header.answer().err_info());
    return true;
}

bool COrloClient::downloadFile(const QString& remotePath, const QString& localPath, QString& errInfo,
                               const Progress& progress)
{
    grpc::ClientContext context;
    prepare(context);
    orlo::v1::DownloadFileRequest request;
    request.set_path(Utf8(remotePath));
    // Declared after the context so that it is destroyed first, since the reader works on that
    // context.
    auto reader = m_stub->DownloadFile(&context, request);
    return receiveFile(*reader, context, localPath, progress, errInfo);
}

bool COrloClient::fetchJournal(const QString& name, const QString& localPath, bool markReceived, QString& errInfo,
                               const Progress& progress)
{
    grpc::ClientContext context;
    prepare(context);
    orlo::v1::FetchJournalRequest request;
    request.set_name(Utf8(name));
    request.set_mark_received(markReceived);
    auto reader = m_stub->FetchJournal(&context, request);
    return receiveFile(*reader, context, localPath, progress, errInfo);
}

bool COrloClient::machineConfiguration(QString& document, QString& errInfo)
{
    return fetchDocument(&orlo::v1::Orlo::Stub::GetMachineConfiguration, document, errInfo);
}

bool COrloClient::calibrationResult(QString& document, QString& errInfo)
{
    return fetchDocument(&orlo::v1::Orlo::Stub::GetCalibrationResult, document, errInfo);
}

bool COrloClient::fetchDocument(DocumentCall call, QString& document, QString& errInfo)
{
    grpc::ClientContext context;
    prepare(context);
    orlo::v1::DocumentReply reply;
    // The stub method comes in as a member pointer, which lets both document calls share this
    // body. get() is needed because unique_ptr has no ->* operator.
    const grpc::Status status = (m_stub.get()->*call)(&context, orlo::v1::GetDocumentRequest(), &reply);
    document = Text(reply.content());
    return answered(status, reply.answer(), errInfo);
}

bool COrloClient::skipPosition(CSkipPosition& position, QString& errInfo)
{
    grpc::ClientContext context;
    prepare(context);
    orlo::v1::SkipPositionReply reply;
    const grpc::Status status = m_stub->GetSkipPosition(&context, orlo::v1::GetSkipPositionRequest(), &reply);
    // Matched by position, so this order has to follow the fields of CSkipPosition.
    position = {reply.x(), reply.y(), reply.z(), reply.a(), reply.b(), reply.c()};
    return answered(status, reply.answer(), errInfo);
}

bool COrloClient::listJournals(QList<CJournalInfo>& journals, QString& errInfo)
{
    grpc::ClientContext context;
    prepare(context);
    orlo::v1::ListJournalsReply reply;
    // Cleared before the call, so a failure returns an empty list and not the previous one. This
    // reply has no Answer; the status alone decides.
    journals.clear();
    errInfo.clear();
    if (failed(m_stub->ListJournals(&context, orlo::v1::ListJournalsRequest(), &reply), errInfo))
        return false;
    for (const auto& journal : reply.journals())
        journals.append({Text(journal.name()), journal.size(), journal.modified_unix_ms()});
    return true;
}

std::unique_ptr<COrloClient::CSubscription> COrloClient::subscribe(const orlo::v1::SubscribeRequest& request,
                                                                   int timeoutMs)
{
    std::unique_ptr<CSubscription> subscription(new CSubscription);
    // On the heap and owned by the subscription, because the stream goes on using the context
    // after this method has returned.
    subscription->m_context = std::make_unique<grpc::ClientContext>();
    prepare(*subscription->m_context);
    // The deadline covers the whole subscription, not the wait for a single event.
    if (timeoutMs > 0)
        subscription->m_context->set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(timeoutMs));
    subscription->m_reader = m_stub->Subscribe(subscription->m_context.get(), request);
    // The pointer is set even if the server cannot be reached; that shows when read() returns
    // false, and finish() then gives the reason.
    return subscription;
}

COrloClient::CSubscription::~CSubscription()
{
    // A reader is still here only if finish() was not called. Without the cancel, Finish() would
    // wait for a stream the server may keep open.
    if (m_reader) {
        m_context->TryCancel();
        m_reader->Finish();
    }
}

bool COrloClient::CSubscription::read(orlo::v1::Event& event)
{
    // Blocks until an event arrives. False means that the stream has ended or finish() has already
    // run.
    return m_reader && m_reader->Read(&event);
}

void COrloClient::CSubscription::cancel()
{
    // May be called from another thread while read() is blocked, which then returns false.
    m_context->TryCancel();
}

bool COrloClient::CSubscription::finish(QString& errInfo)
{
    // A second call has no status left to report and leaves errInfo unchanged.
    if (!m_reader)
        return false;
    // Waits for the end of the stream, so call it after read() has returned false or after
    // cancel().
    const grpc::Status status = m_reader->Finish();
    // gRPC allows one Finish() per stream; dropping the reader keeps the destructor from calling
    // it again.
    m_reader.reset();
    m_code = status.error_code();
    errInfo = Text(status.error_message());
    // Being cancelled or running out of time is a normal end for a subscription, so both count as
    // success. errInfo may still hold gRPC's text for them, and m_code tells the endings apart.
    return status.ok() || m_code == grpc::StatusCode::CANCELLED || m_code == grpc::StatusCode::DEADLINE_EXCEEDED;
}
