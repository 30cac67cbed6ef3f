// The real libOrloNetServer.so, loaded at run time with test callbacks and
// driven over TCP by the real client library.
#include "ServerFixture.h"
#include "ServerLibrary.h"
#include "TestHost.h"

#include <grpc/grpc.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The form in which gRPC names a peer: family, address and port. The port is left open in the
// pattern because the system picks it for each connection; it is also what tells two clients on
// this machine apart.
const QRegularExpression kLoopbackPeer(QStringLiteral("^ipv4:127\\.0\\.0\\.1:\\d+$"));
// Guards reads that would otherwise wait forever if the server misbehaved.
constexpr int kStreamDeadlineMs = 30000;

CServerLibrary& Lib()
{
    return CServerLibrary::instance();
}

CTestHost& Host()
{
    return CTestHost::instance();
}

// A file that cannot be opened gives the same empty result as an empty file. The callers here
// compare with content that is not empty, so a missing file fails their checks too.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True when the file took the whole content. The file is closed as the function returns, so the
// server, which reads it by its path, finds the bytes on disk.
bool WriteAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Full paths of the files in the folder and its subfolders, hidden ones included; folders are not
// listed. The tests take an empty list as proof that no partial upload is left, whatever subfolder
// or dot name it had. A folder that does not exist gives an empty list as well.
QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

// Looks through the client actions the host recorded for the nth one, counted from 0, with this
// method and action. An empty string means that it has not been reported yet, so the function can
// be polled with QTRY_VERIFY.
QString PeerOfAction(const QString& method, int action, int nth = 0)
{
    int seen = 0;
    for (const auto& call : Host().calls(ORLO_CB_CLIENT_ACTION)) {
        // seen++ stands last on purpose of the count: && reaches it only when method and action
        // match. With nth = 1 the first match compares 0 and goes on, the second compares 1 and
        // returns its peer.
        if (call.args.value(0) == method && call.args.value(1).toInt() == action && seen++ == nth)
            return call.peer;
    }
    return QString();
}

// Goes by the peer and ignores the method, since for a disconnect it matters which connection went
// and not what it had called.
bool HasAction(const QString& peer, int action)
{
    for (const auto& call : Host().calls(ORLO_CB_CLIENT_ACTION)) {
        if (call.peer == peer && call.args.value(1).toInt() == action)
            return true;
    }
    return false;
}

// The states reported to the host for one peer, in the order of the calls. The first argument of
// such a call is the path of the log, the second the state. logFileProgressPerClient() expects 1
// and then 2 for a subscribed client, 1 and then 3 for a peer that is not connected.
QStringList LogStates(const QString& peer)
{
    QStringList states;
    for (const auto& call : Host().calls(ORLO_CB_GET_LOG_FILES)) {
        if (call.peer == peer)
            states.append(call.args.value(1));
    }
    return states;
}

// A stub of the protocol without the client library in between: sends texts
// as given, bytes and all.
class CRawClient final {
public:
    // Members are initialised in the order of their declaration, so m_channel exists when the stub
    // is made from it. gRPC takes no call credentials on an insecure channel; the token therefore
    // goes along as ordinary metadata, which context() adds.
    CRawClient(const CServerFixture& server)
        : m_channel(grpc::CreateChannel(server.server().toStdString(), grpc::InsecureChannelCredentials()))
        , m_stub(orlo::v1::Orlo::NewStub(m_channel))
        , m_token("Bearer " + server.token().toStdString())
    {
    }

    // gRPC allows one call per ClientContext, so each call takes a new one, and the caller has to
    // keep it until the call has finished. The deadline is a point in time counted from here, not
    // from the start of the call: a context made early has less time left.
    std::unique_ptr<grpc::ClientContext> context(int deadlineMs = kStreamDeadlineMs) const
    {
        auto context = std::make_unique<grpc::ClientContext>();
        context->AddMetadata("authorization", m_token);
        context->set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(deadlineMs));
        return context;
    }
    orlo::v1::Orlo::Stub& stub() { return *m_stub; }

    // A call whose one text field holds text, of the kind named.
    grpc::Status call(const QString& kind, const std::string& text);
    // A server-streaming call of the method named with these bytes as its request.
    grpc::Status streamBytes(const char* method, const std::string& bytes);
    // An upload of a program whose content is one data message of that many bytes.
    grpc::Status uploadOnePiece(std::size_t bytes)
    {
        auto ctx = context();
        orlo::v1::Answer reply;
        auto writer = m_stub->UploadFile(ctx.get(), &reply);
        orlo::v1::UploadFileChunk chunk;
        chunk.mutable_header()->set_file_name("P.MPF");
        // The results of Write() are not looked at: when the server has already refused the
        // upload, a write fails without a reason, and Finish() is what returns the status.
        writer->Write(chunk);
        chunk.set_data(std::string(bytes, 'x'));
        writer->Write(chunk);
        writer->WritesDone();
        return writer->Finish();
    }

private:
    // Sends a header and closes the stream without data, which is enough where the name in the
    // header decides the outcome. Open is a pointer to a member function of the stub, so one body
    // serves both upload methods. Reply appears in no parameter and cannot be deduced, so the
    // caller names it.
    template <class Chunk, class Reply, class Open>
    grpc::Status upload(const Chunk& header, Open open)
    {
        auto ctx = context();
        Reply reply;
        // unique_ptr has no operator ->*, so the raw pointer is needed to call through a pointer
        // to member.
        auto writer = (m_stub.get()->*open)(ctx.get(), &reply);
        writer->Write(header);
        writer->WritesDone();
        return writer->Finish();
    }
    // The content is read and dropped: the final status is available from Finish() once the stream
    // has been read to its end.
    template <class Request, class Open>
    grpc::Status download(const Request& request, Open open)
    {
        auto ctx = context();
        auto reader = (m_stub.get()->*open)(ctx.get(), request);
        orlo::v1::FileChunk chunk;
        while (reader->Read(&chunk)) {
        }
        return reader->Finish();
    }

    // Kept beside the stub because streamBytes() builds its call on the channel itself.
    std::shared_ptr<grpc::Channel> m_channel;
    std::unique_ptr<orlo::v1::Orlo::Stub> m_stub;
    // The whole value of the authorization entry, prefix included, as context() sends it.
    const std::string m_token;
};

// Works below the generated stub. A message object serialises to a well-formed request, so it
// cannot produce broken bytes; a ByteBuffer goes out as it is. That makes this the way to test how
// the server treats a request it cannot parse.
grpc::Status CRawClient::streamBytes(const char* method, const std::string& bytes)
{
    auto ctx = context();
    grpc::Slice slice(bytes);
    const grpc::ByteBuffer request(&slice, 1);
    // These classes are in grpc::internal, which carries no promise of a stable interface: when
    // gRPC is updated, this is the place that may no longer compile.
    const grpc::internal::RpcMethod rpc(method, grpc::internal::RpcMethod::SERVER_STREAMING);
    std::unique_ptr<grpc::ClientReader<grpc::ByteBuffer>> reader(
        grpc::internal::ClientReaderFactory<grpc::ByteBuffer>::Create(m_channel.get(), rpc, ctx.get(), request));
    grpc::ByteBuffer reply;
    while (reader->Read(&reply)) {
    }
    return reader->Finish();
}

// Puts text into the one string field that the kind stands for and leaves the other fields at
// their defaults, apart from the message type. A kind that matches none of the branches ends in
// SendRequestFile at the bottom, so a new kind needs a branch of its own above it.
grpc::Status CRawClient::call(const QString& kind, const std::string& text)
{
    // Serves the three unary calls. The streaming kinds go through download() and upload(), which
    // make a context of their own.
    auto ctx = context();
    if (kind == "SelectProgram") {
        orlo::v1::SelectProgramRequest request;
        request.set_program(text);
        orlo::v1::Answer reply;
        return m_stub->SelectProgram(ctx.get(), request, &reply);
    }
    // The prefix takes in both message kinds, "SendMessage" and "SendMessage input name"; the
    // comparison below decides which of the two text fields gets the bytes.
    if (kind.startsWith("SendMessage")) {
        orlo::v1::SendMessageRequest request;
        request.set_type(1);
        if (kind == "SendMessage")
            request.set_text(text);
        else
            request.set_input_name(text);
        orlo::v1::SendMessageReply reply;
        return m_stub->SendMessage(ctx.get(), request, &reply);
    }
    if (kind == "CheckFileExists") {
        orlo::v1::CheckFileExistsRequest request;
        request.set_path(text);
        orlo::v1::CheckFileExistsReply reply;
        return m_stub->CheckFileExists(ctx.get(), request, &reply);
    }
    if (kind == "DownloadFile") {
        orlo::v1::DownloadFileRequest request;
        request.set_path(text);
        return download(request, &orlo::v1::Orlo::Stub::DownloadFile);
    }
    if (kind == "FetchJournal") {
        orlo::v1::FetchJournalRequest request;
        request.set_name(text);
        return download(request, &orlo::v1::Orlo::Stub::FetchJournal);
    }
    if (kind == "UploadFile") {
        orlo::v1::UploadFileChunk header;
        header.mutable_header()->set_file_name(text);
        return upload<orlo::v1::UploadFileChunk, orlo::v1::Answer>(header, &orlo::v1::Orlo::Stub::UploadFile);
    }
    orlo::v1::RequestFileChunk header;
    header.mutable_header()->set_file_name(text);
    return upload<orlo::v1::RequestFileChunk, orlo::v1::RequestFileReply>(header,
                                                                          &orlo::v1::Orlo::Stub::SendRequestFile);
}

// An upload of content under name; the header announces its size when announce is set.
grpc::Status Upload(CRawClient& client, const std::string& name, const std::string& content, bool announce)
{
    // A size of 0 means that none is announced. With a size in the header the server can refuse a
    // file that does not fit before its content arrives; without one it finds out as the bytes
    // come in.
    auto context = client.context();
    orlo::v1::Answer reply;
    auto writer = client.stub().UploadFile(context.get(), &reply);
    orlo::v1::UploadFileChunk chunk;
    chunk.mutable_header()->set_file_name(name);
    chunk.mutable_header()->set_file_type(orlo::v1::FILE_TYPE_PROGRAM);
    chunk.mutable_header()->set_size(announce ? content.size() : 0);
    writer->Write(chunk);
    chunk.set_data(content);
    writer->Write(chunk);
    writer->WritesDone();
    return writer->Finish();
}

} // namespace

// Each test brings up a server of its own, often with settings that put one limit within reach,
// and calls it over loopback through the client library or a CRawClient. It then looks from both
// sides: the client's answer and status code on one, the calls recorded by CTestHost, the files
// below orloDir() and the log text on the other. init() resets the host before a test; cleanup()
// takes client and server down after it, also when a check has failed.
class TestOrloNetServer final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void messageOpenWhileTheServerStopsIsUnavailable();
    void limitsAreEnforcedAsDocumented_data();
    void limitsAreEnforcedAsDocumented();
    void eventsFitADefaultClient();

    void createInstanceLaysOutFolderAndSecret();
    void requestRoundTrip_data();
    void requestRoundTrip();
    void downloadReleasesTheFile_data();
    void downloadReleasesTheFile();
    void secretNamedByTheHostIsNotSent_data();
    void secretNamedByTheHostIsNotSent();
    void fileSwappedAfterTheCheckIsNotSent();
    void callWithoutValidTokenIsRefused_data();
    void callWithoutValidTokenIsRefused();
    void uploadWithUnsafeNameIsRefused_data();
    void uploadWithUnsafeNameIsRefused();
    void uploadSizeLimit_data();
    void uploadSizeLimit();
    void cutOffUploadIsNotStored_data();
    void cutOffUploadIsNotStored();
    void temporarySpaceIsBoundedInAllAndPerClient();
    void failedWriteEndsTheUploadAndLeavesNothing();
    void answeredRequestFilesArePruned();
    void clientConnectionIsReported();
    void longMessageDoesNotHoldUpOtherClients();
    void waitingMessagesTakeNoPlaceOfOtherCalls();
    void messageOfAGoneClientIsCancelled_data();
    void messageOfAGoneClientIsCancelled();
    void subscriptionNumbersEventsAndResumes();
    void resumeBeyondHistoryGivesGap_data();
    void resumeBeyondHistoryGivesGap();
    void resumeFromAnotherRunGivesGap_data();
    void resumeFromAnotherRunGivesGap();
    void malformedRequestIsRefused_data();
    void malformedRequestIsRefused();
    void pathTooLongForAnyFileIsRefused_data();
    void pathTooLongForAnyFileIsRefused();
    void malformedSubscribeIsRefused();
    void manyClientsCallingBackToBackAreServed();
    void callsBeyondTheRunningOnesWaitTheirTurn();
    void journalWithoutSubscriberStaysListed();
    void journalReachesSubscribers();
    void logFileProgressPerClient();
    void requestFileAnswerReachesSender_data();
    void requestFileAnswerReachesSender();
    void requestWithUnsafeResultNameIsRefused();
    void eventsForAClientIdReachOnlyThatId();
    void killedSubscriberIsDisconnected();
    void stalledSubscriberIsDropped();
    void subscribersOverTheirBudgetLoseTheFurthestBehind();
    void subscribersBehindOnTheSameEventsCountThemOnce();
    void subscriptionsPerClientAreBounded();
    void overflowingSubscribersResubscribeUnderLoad();
    void stopEndsStreamsAndServerRestarts();
    void stopWhileHostHoldsARequest_data();
    void stopWhileHostHoldsARequest();
    void wildcardAddressListensOnItsFamily_data();
    void wildcardAddressListensOnItsFamily();
    void startFails_data();
    void startFails();

private:
    bool startServer(const QString& settings = QString());

    // The parts of requestRoundTrip(), one for each kind of call. They return void because a
    // failing QCOMPARE or QVERIFY leaves the function with a plain return. Nothing follows them in
    // requestRoundTrip(), so leaving the helper ends the test as well.
    void checkSelect(bool ok, const QString& errInfo);
    void checkReadR(bool ok, const QString& errInfo);
    void checkWriteR(bool ok, const QString& errInfo);
    void checkMessage(bool ok, const QString& errInfo);
    void checkExists(bool ok, const QString& errInfo);
    void checkDocument(bool ok, const QString& errInfo, int callback);
    void checkSkip(bool ok, const QString& errInfo);
    void checkUpload(bool ok, const QString& errInfo);

    // Declared before the client and therefore destroyed after it, the same order as in cleanup().
    std::unique_ptr<CServerFixture> m_server;
    std::unique_ptr<COrloClient> m_client;
};

void TestOrloNetServer::initTestCase()
{
    QString errInfo;
    QVERIFY2(Lib().load(errInfo), qPrintable(errInfo));
}

void TestOrloNetServer::init()
{
    Host().reset();
}

void TestOrloNetServer::cleanup()
{
    // Releasing comes first: after a failed check a message may still be held in the host, and
    // taking the server down would then meet a callback that does not return. The client goes
    // before the server it is connected to.
    Host().releaseMessages();
    m_client.reset();
    m_server.reset();
}

// Reports failure by its result, because the check macros cannot be used in a function that
// returns bool; the caller wraps it in QVERIFY. After a failure m_client stays null.
bool TestOrloNetServer::startServer(const QString& settings)
{
    m_server = std::make_unique<CServerFixture>(settings);
    if (!m_server->create() || !m_server->start())
        return false;
    m_client = m_server->client();
    return true;
}

void TestOrloNetServer::createInstanceLaysOutFolderAndSecret()
{
    QVERIFY(startServer());
    QCOMPARE(m_server->journalDir(), m_server->orloDir() + "/journal");
    QCOMPARE(m_server->answerDir(), m_server->orloDir() + "/answer");
    QVERIFY(QFileInfo(m_server->journalDir()).isDir());
    QVERIFY(QFileInfo(m_server->answerDir()).isDir());
    QVERIFY(QFileInfo::exists(m_server->orloDir() + "/OrloNetServer.ini"));

    const QString token = m_server->token();
    // 64 lower-case hex digits, which is 32 bytes written out. callWithoutValidTokenIsRefused()
    // uses a wrong token of the same length.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(token).hasMatch());
    // Masking with these four bits leaves the owner's permissions out of the comparison: what must
    // be absent is read and write access for the group and for others.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther;
    QCOMPARE(QFileInfo(m_server->tokenFile()).permissions() & others, QFileDevice::Permissions());
    QVERIFY(!m_server->logText().contains(token));

    // The token survives a new instance on the same folder.
    m_server->release();
    QVERIFY(m_server->create());
    QCOMPARE(m_server->token(), token);
}

void TestOrloNetServer::requestRoundTrip_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("errInfo");
    // Nine kinds with two rows each, one where the host agrees and one where it refuses, make 18
    // rows. The names have to match the branches of requestRoundTrip(); a name without a branch
    // would run checkUpload().
    const QStringList kinds {"select", "read-r", "write-r", "message", "exists", "machine-config",
                             "calibration", "skip", "upload"};
    for (const QString& kind : kinds) {
        QTest::newRow(qPrintable(kind + " succeeds")) << kind << true << QString();
        // The dash and the check mark lie outside Latin-1, so a refusal also proves that the
        // host's text arrives as Unicode and is not narrowed on the way.
        QTest::newRow(qPrintable(kind + " fails")) << kind << false
                                                  << QStringLiteral("Address out of range [0, 11] – Größe ✓");
    }
}

void TestOrloNetServer::requestRoundTrip()
{
    QFETCH(QString, kind);
    QFETCH(bool, ok);
    QFETCH(QString, errInfo);
    QVERIFY(startServer());
    if (kind == "select")
        checkSelect(ok, errInfo);
    else if (kind == "read-r")
        checkReadR(ok, errInfo);
    else if (kind == "write-r")
        checkWriteR(ok, errInfo);
    else if (kind == "message")
        checkMessage(ok, errInfo);
    else if (kind == "exists")
        checkExists(ok, errInfo);
    else if (kind == "machine-config")
        checkDocument(ok, errInfo, ORLO_CB_GET_MACHINE_CONFIGURATION);
    else if (kind == "calibration")
        checkDocument(ok, errInfo, ORLO_CB_GET_CALIBRATION_RESULT);
    else if (kind == "skip")
        checkSkip(ok, errInfo);
    else
        checkUpload(ok, errInfo);
}

void TestOrloNetServer::checkSelect(bool ok, const QString& errInfo)
{
    // The pattern of these helpers: set the host's answer, make the call, compare what the client
    // got and then what the host was given. For a success errInfo is empty, so a stray text beside
    // a good answer fails too.
    Host().setAnswer(ORLO_CB_SELECT_PROGRAM, ok, errInfo);
    QString answer;
    QCOMPARE(m_client->selectProgram("//NC/MPF.DIR/GAUGE.MPF", answer), ok);
    QCOMPARE(answer, errInfo);
    const auto calls = Host().calls(ORLO_CB_SELECT_PROGRAM);
    QCOMPARE(calls.size(), 1);
    QVERIFY(kLoopbackPeer.match(calls.first().peer).hasMatch());
    QCOMPARE(calls.first().args, QStringList {"//NC/MPF.DIR/GAUGE.MPF"});
}

void TestOrloNetServer::checkReadR(bool ok, const QString& errInfo)
{
    Host().setAnswer(ORLO_CB_READ_R_VAR, ok, errInfo);
    // 1e300 fits a double but not a float, so a narrower type on the way would show.
    Host().values()->readValues = {1.5, -2.25, 1e300};
    QList<double> values;
    QString answer;
    QCOMPARE(m_client->readR(5, 3, values, answer), ok);
    QCOMPARE(answer, errInfo);
    // Values come with a success only: after a refusal the list has to be empty, although the host
    // had three values ready.
    QCOMPARE(values, (ok ? QList<double> {1.5, -2.25, 1e300} : QList<double>()));
    QCOMPARE(Host().calls(ORLO_CB_READ_R_VAR).value(0).args, (QStringList {"5", "3"}));
}

void TestOrloNetServer::checkWriteR(bool ok, const QString& errInfo)
{
    Host().setAnswer(ORLO_CB_WRITE_R_VAR, ok, errInfo);
    QString answer;
    QCOMPARE(m_client->writeR(7, {0.1, -3.0}, answer), ok);
    QCOMPARE(answer, errInfo);
    // The host records numbers as text with 17 significant digits, enough to tell two different
    // doubles apart. 0.1 is therefore formatted by the same rule here instead of being written as
    // "0.1". The second argument is the count that reached the host, here 2.
    QCOMPARE(Host().calls(ORLO_CB_WRITE_R_VAR).value(0).args,
             (QStringList {"7", "2", QString::number(0.1, 'g', 17), "-3"}));
}

void TestOrloNetServer::checkMessage(bool ok, const QString& errInfo)
{
    Host().setAnswer(ORLO_CB_SEND_MSG, ok, errInfo);
    // Both are set whatever ok is, because the comparison below expects them back after a refusal
    // as well.
    Host().values()->clickedButton = 6;
    Host().values()->inputValue = QStringLiteral("Eingabe äöü");
    int clicked = 0;
    QString input;
    QString answer;
    // The id is the largest unsigned 64-bit number: a signed type or a double on the way would
    // change it. The host's record further down shows it digit by digit.
    QCOMPARE(m_client->sendMessage(18446744073709551615ULL, 1, 3, QStringLiteral("Prüfen? ✓"), "Wert", clicked,
                                   input, answer),
             ok);
    QCOMPARE(answer, errInfo);
    QCOMPARE(clicked, 6);
    QCOMPARE(input, QStringLiteral("Eingabe äöü"));
    QCOMPARE(Host().calls(ORLO_CB_SEND_MSG).value(0).args,
             (QStringList {"18446744073709551615", "1", "3", QStringLiteral("Prüfen? ✓"), "Wert"}));
}

void TestOrloNetServer::checkExists(bool ok, const QString& errInfo)
{
    Host().setAnswer(ORLO_CB_CHECK_FILE_EXISTS, ok, errInfo);
    Host().values()->fileExists = true;
    bool exists = false;
    QString answer;
    QCOMPARE(m_client->checkFileExists("//NC/SPF.DIR/A.SPF", exists, answer), ok);
    QCOMPARE(answer, errInfo);
    // The host's finding is passed on even with a refusal, so this holds in both rows, unlike the
    // values in checkReadR().
    QVERIFY(exists);
    QCOMPARE(Host().calls(ORLO_CB_CHECK_FILE_EXISTS).value(0).args, QStringList {"//NC/SPF.DIR/A.SPF"});
}

// callback decides both whose answer is set and which client method is called. The two must go
// together, or the refusal would be set for a call that is not made.
void TestOrloNetServer::checkDocument(bool ok, const QString& errInfo, int callback)
{
    Host().setAnswer(callback, ok, errInfo);
    Host().values()->document = QStringLiteral("<?xml version=\"1.0\"?><Machine name=\"Fräse ✓\"/>");
    QString document;
    QString answer;
    const bool result = callback == ORLO_CB_GET_MACHINE_CONFIGURATION ? m_client->machineConfiguration(document, answer)
                                                                      : m_client->calibrationResult(document, answer);
    QCOMPARE(result, ok);
    QCOMPARE(answer, errInfo);
    // After a refusal the document has to stay empty even though the host has one to give. The
    // text in it holds characters outside ASCII, so the comparison covers the encoding too.
    QCOMPARE(document, ok ? Host().values()->document : QString());
    QCOMPARE(Host().count(callback), 1);
}

void TestOrloNetServer::checkSkip(bool ok, const QString& errInfo)
{
    Host().setAnswer(ORLO_CB_GET_SKIP_POSITION, ok, errInfo);
    // Six different numbers, so that two axes swapped on the way would be noticed. Each has an
    // exact binary form, which makes the plain comparison of doubles below valid.
    const double values[6] = {1.25, -2.5, 300.125, 0.5, 90, -180};
    std::copy(std::begin(values), std::end(values), std::begin(Host().values()->skip));
    COrloClient::CSkipPosition p;
    QString answer;
    QCOMPARE(m_client->skipPosition(p, answer), ok);
    QCOMPARE(answer, errInfo);
    QCOMPARE((QList<double> {p.x, p.y, p.z, p.a, p.b, p.c}), (QList<double> {1.25, -2.5, 300.125, 0.5, 90, -180}));
}

void TestOrloNetServer::checkUpload(bool ok, const QString& errInfo)
{
    Host().setAnswer(ORLO_CB_UPLOAD_FILE, ok, errInfo);
    QTemporaryDir local;
    // The lines make about 267 kB. Since each starts with its own number, a piece that is lost,
    // doubled or out of order changes the content.
    QByteArray content;
    for (int i = 0; i < 20000; ++i)
        content += "N" + QByteArray::number(i) + " G1 X" + QByteArray::number(i % 97) + "\n";
    const QString file = local.filePath("GAUGE.MPF");
    QVERIFY(WriteAll(file, content));
    QString answer;
    QCOMPARE(m_client->uploadFile(1, file, answer), ok);
    QCOMPARE(answer, errInfo);
    const auto calls = Host().calls(ORLO_CB_UPLOAD_FILE);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().args.at(0), QStringLiteral("1"));
    // Stored under the client's name inside the library's own folder.
    const QString received = calls.first().args.at(1);
    QCOMPARE(QFileInfo(received).fileName(), QStringLiteral("GAUGE.MPF"));
    QVERIFY(received.startsWith(m_server->orloDir() + "/upload/"));
    // The third argument is the content as the host saw it during its callback, in Base64. It has
    // to be recorded there, because the received file is gone again once the client has its
    // answer, as the next check shows.
    QCOMPARE(QByteArray::fromBase64(calls.first().args.at(2).toLatin1()), content);
    QCOMPARE(FilesBelow(m_server->orloDir() + "/upload"), QStringList());
}

void TestOrloNetServer::downloadReleasesTheFile_data()
{
    QTest::addColumn<bool>("needRemove");
    QTest::newRow("temporary copy is removed") << true;
    QTest::newRow("local file is kept") << false;
}

void TestOrloNetServer::downloadReleasesTheFile()
{
    QFETCH(bool, needRemove);
    QVERIFY(startServer());
    QTemporaryDir dir;
    // The bytes are i * 7 modulo 256. As 7 is odd, the pattern runs through all 256 byte values
    // before it repeats, zero and line ends included, so a transfer that treated the content as
    // text would alter it.
    QByteArray content(300 * 1024, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    const QString source = dir.filePath("copy.tmp");
    QVERIFY(WriteAll(source, content));
    Host().values()->downloadPath = source;
    Host().values()->downloadNeedRemove = needRemove;

    QString errInfo;
    const QString local = dir.filePath("got.bin");
    QVERIFY2(m_client->downloadFile("//NC/WKS.DIR/A.MPF", local, errInfo), qPrintable(errInfo));
    QCOMPARE(ReadAll(local), content);
    QCOMPARE(Host().calls(ORLO_CB_DOWNLOAD_FILE).value(0).args, QStringList {"//NC/WKS.DIR/A.MPF"});
    // The release may come after the client has seen the end of the transfer, hence the wait
    // instead of a plain comparison.
    QTRY_COMPARE(Host().count(ORLO_CB_RELEASE_FILE), 1);
    // The middle argument is the opposite of needRemove: "0" for the temporary copy, "1" for the
    // local file that stays.
    QCOMPARE(Host().calls(ORLO_CB_RELEASE_FILE).first().args,
             (QStringList {"//NC/WKS.DIR/A.MPF", needRemove ? "0" : "1", source}));
    QCOMPARE(QFileInfo::exists(source), !needRemove);

    // A refused download reports the host's text and leaves no file.
    Host().setAnswer(ORLO_CB_DOWNLOAD_FILE, false, "File not found");
    // With the path cleared as well, the refusal stands alone: the answer names no file that could
    // be sent by mistake.
    Host().values()->downloadPath.clear();
    const QString missing = dir.filePath("missing.bin");
    QVERIFY(!m_client->downloadFile("//NC/NONE", missing, errInfo));
    QCOMPARE(errInfo, QStringLiteral("File not found"));
    QVERIFY(!QFileInfo::exists(missing));
}

void TestOrloNetServer::secretNamedByTheHostIsNotSent_data()
{
    QTest::addColumn<QString>("secret");   // in the library's folder
    QTest::addColumn<QString>("via");      // "": the path itself, "link", "hard link"
    QTest::addColumn<QString>("settings"); // what names the secret, besides the library itself
    QTest::newRow("token") << "OrloNetServer.token" << "" << "";
    QTest::newRow("settings") << "OrloNetServer.ini" << "" << "";
    QTest::newRow("token through a link") << "OrloNetServer.token" << "link" << "";
    QTest::newRow("token through a hard link") << "OrloNetServer.token" << "hard link" << "";
    QTest::newRow("TLS key") << "server.key" << "" << "tls_key_file=server.key";
    QTest::newRow("MQTT password file") << "mqtt.password" << "" << "mqtt_password_file=mqtt.password";
    QTest::newRow("MQTT client key through a link") << "mqtt-client.key" << "link" << "mqtt_tls_key_file=mqtt-client.key";
}

// Whatever file the host names, the library's own secrets never leave it.
void TestOrloNetServer::secretNamedByTheHostIsNotSent()
{
    QFETCH(QString, secret);
    QFETCH(QString, via);
    QFETCH(QString, settings);
    QVERIFY(startServer(settings));
    const QString target = m_server->orloDir() + "/" + secret;
    // The token and the settings file exist already and are left as they are, since || stops
    // there. A key or password file that is just named in the settings is written here, so that
    // there is something to refuse.
    QVERIFY(QFileInfo::exists(target) || WriteAll(target, "secret\n"));
    QString path = target;
    if (!via.isEmpty()) {
        // The link lies in the journal folder under a harmless-looking name, so the path tells
        // nothing. A symbolic link can be followed to its target; a hard link has no target to
        // follow and shares just the inode with the secret, so comparing paths would not find it.
        path = m_server->orloDir() + "/journal/other.txt";
        QFile::remove(path);
        // The system calls take bytes, and encodeName() gives the form in which Qt itself names
        // files. Both arrays are variables because constData() points into them.
        const QByteArray from = QFile::encodeName(target);
        const QByteArray to = QFile::encodeName(path);
        QCOMPARE(via == "link" ? symlink(from.constData(), to.constData()) : link(from.constData(), to.constData()), 0);
    }
    Host().values()->downloadPath = path;
    Host().values()->downloadNeedRemove = false;
    QTemporaryDir dir;
    const QString local = dir.filePath("got");
    QString errInfo;
    QVERIFY(!m_client->downloadFile("//NC/WKS.DIR/A.MPF", local, errInfo));
    QCOMPARE(errInfo, QStringLiteral("Access denied: a file of the server library's own"));
    QVERIFY(!QFileInfo::exists(local));
    // The host gets its file back once after a refusal too. The next check makes sure that the
    // refusal did not remove the secret.
    QTRY_COMPARE(Host().count(ORLO_CB_RELEASE_FILE), 1);
    QVERIFY(QFileInfo::exists(target));
    if (!via.isEmpty())
        QFile::remove(path);
}

// The host checks the path, then the library opens it: a link put in the checked file's place
// in between (here, by construction, as the host answers) must not lead to another file.
void TestOrloNetServer::fileSwappedAfterTheCheckIsNotSent()
{
    QVERIFY(startServer());
    QTemporaryDir dir;
    const QString checked = dir.filePath("race.log");
    const QString elsewhere = dir.filePath("outside/shadow");
    QVERIFY(QDir().mkpath(dir.filePath("outside")));
    QVERIFY(WriteAll(checked, "harmless\n"));
    QVERIFY(WriteAll(elsewhere, "root:secret\n"));
    Host().values()->downloadPath = checked;
    Host().values()->downloadNeedRemove = false;
    Host().values()->downloadSwapTo = elsewhere;
    // The text in the two files differs, so had something been sent, the local file would show
    // which of them it was.
    const QString local = dir.filePath("got");
    QString errInfo;
    QVERIFY(!m_client->downloadFile("/appl/logs/race.log", local, errInfo));
    QCOMPARE(errInfo, QStringLiteral("File changed after it was checked"));
    QVERIFY(!QFileInfo::exists(local));
    QVERIFY(m_server->logText().contains("File not sent. Peer="));

    // Unswapped, the same file goes out.
    Host().values()->downloadSwapTo.clear();
    // The swap left a link under this name. Writing through it would change the file elsewhere, so
    // it is removed first and the checked file is made anew.
    QVERIFY(QFile::remove(checked));
    QVERIFY(WriteAll(checked, "harmless\n"));
    QVERIFY2(m_client->downloadFile("/appl/logs/race.log", local, errInfo), qPrintable(errInfo));
    QCOMPARE(ReadAll(local), QByteArray("harmless\n"));
}

void TestOrloNetServer::callWithoutValidTokenIsRefused_data()
{
    QTest::addColumn<QString>("token");
    QTest::newRow("missing") << QString();
    // As long as a real token, so the value decides and not the length.
    QTest::newRow("wrong") << QString(64, 'a');
    // A marker: the real token exists once the server has been created, so the test puts the value
    // together. The right token with one character more catches a comparison that stops at the
    // token's length.
    QTest::newRow("right one with a suffix") << QStringLiteral("SUFFIX");
}

void TestOrloNetServer::callWithoutValidTokenIsRefused()
{
    QFETCH(QString, token);
    QVERIFY(startServer());
    if (token == "SUFFIX")
        token = m_server->token() + "x";
    auto intruder = m_server->clientWithToken(token);
    QString errInfo;
    QList<double> values;
    QVERIFY(!intruder->readR(0, 1, values, errInfo));
    QCOMPARE(COrloClient::lastCode(), grpc::StatusCode::UNAUTHENTICATED);
    QCOMPARE(Host().count(ORLO_CB_READ_R_VAR), 0);
    // A streaming call shows its refusal differently: subscribe() returns an object all the same,
    // the first read fails, and the code is known after finish().
    auto subscription = intruder->subscribe(orlo::v1::SubscribeRequest(), kStreamDeadlineMs);
    orlo::v1::Event event;
    QVERIFY(!subscription->read(event));
    subscription->finish(errInfo);
    QCOMPARE(subscription->code(), grpc::StatusCode::UNAUTHENTICATED);
    // A caller without the token is not reported to the host as a connected client, although two
    // calls of it reached the server.
    QCOMPARE(Host().count(ORLO_CB_CLIENT_ACTION), 0);

    const QString log = m_server->logText();
    QVERIFY(log.contains(QRegularExpression("Call refused: .* access token\\. Peer=ipv4:127\\.0\\.0\\.1:\\d+, Method=ReadRParameters")));
    QVERIFY(!log.contains(m_server->token()));
    // The refusals do not count against others from the same address: the client with the token is
    // still served.
    QVERIFY(m_client->ping(errInfo));
}

void TestOrloNetServer::uploadWithUnsafeNameIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << QStringLiteral("../x");
    QTest::newRow("absolute") << QStringLiteral("/etc/x");
    QTest::newRow("sub folder") << QStringLiteral("sub/x");
    QTest::newRow("dot dot") << QStringLiteral("..");
    // A backslash and a drive letter are ordinary characters in a Linux file name. They are
    // refused as well, since other systems read them as parts of a path.
    QTest::newRow("backslash") << QStringLiteral("..\\x");
    QTest::newRow("drive") << QStringLiteral("C:x");
}

void TestOrloNetServer::uploadWithUnsafeNameIsRefused()
{
    QFETCH(QString, name);
    QVERIFY(startServer());
    QTemporaryDir local;
    const QString file = local.filePath("x");
    QVERIFY(WriteAll(file, "G0 X0\n"));
    QString errInfo;
    // The local file has an ordinary name; the name under test is passed apart from it, as no
    // local file could carry it.
    QVERIFY(!m_client->uploadFile(0, file, errInfo, {}, name));
    QCOMPARE(COrloClient::lastCode(), grpc::StatusCode::INVALID_ARGUMENT);
    QVERIFY2(errInfo.startsWith("Invalid file name"), qPrintable(errInfo));
    QCOMPARE(Host().count(ORLO_CB_UPLOAD_FILE), 0);
    QCOMPARE(FilesBelow(m_server->orloDir() + "/upload"), QStringList());
    // Where "../x", taken from the upload folder, would have landed.
    QVERIFY(!QFileInfo::exists(m_server->orloDir() + "/x"));
    QVERIFY(!QFileInfo::exists(m_server->appDir() + "/x"));
}

void TestOrloNetServer::uploadSizeLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("accepted");
    // The limit itself is allowed: 100000 bytes pass and 100001 do not. The third row is larger
    // than one data message of 1 MiB may be, so its content comes in several messages.
    QTest::newRow("at the limit") << 100000 << true;
    QTest::newRow("one byte over") << 100001 << false;
    QTest::newRow("far over") << 3000000 << false;
}

void TestOrloNetServer::uploadSizeLimit()
{
    QFETCH(int, size);
    QFETCH(bool, accepted);
    QVERIFY(startServer("upload_max_bytes=100000"));
    QTemporaryDir local;
    const QString file = local.filePath("BIG.SPF");
    QVERIFY(WriteAll(file, QByteArray(size, 'x')));
    QString errInfo;
    QCOMPARE(m_client->uploadFile(0, file, errInfo), accepted);
    // The host hears of a file that was received whole and of no other, so a refused upload leaves
    // the count at 0.
    QCOMPARE(Host().count(ORLO_CB_UPLOAD_FILE), accepted ? 1 : 0);
    if (!accepted) {
        QCOMPARE(COrloClient::lastCode(), grpc::StatusCode::RESOURCE_EXHAUSTED);
        QCOMPARE(errInfo, QStringLiteral("File is larger than the upload limit of 100000 bytes"));
    }
    // Polled, because the temporary file may be removed shortly after the client has its status.
    QTRY_COMPARE(FilesBelow(m_server->orloDir() + "/upload"), QStringList());
}

void TestOrloNetServer::cutOffUploadIsNotStored_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("ending");
    for (const QString method : {"UploadFile", "SendRequestFile"}) {
        for (const QString ending : {"cancel", "deadline"})
            QTest::newRow(qPrintable(method + " " + ending)) << method << ending;
    }
}

// A header without a size, some content, then the call ends without the client's half-close:
// the host must never see the file (a program stored cut off, a request run on the NC).
void TestOrloNetServer::cutOffUploadIsNotStored()
{
    QFETCH(QString, method);
    QFETCH(QString, ending);
    QVERIFY(startServer());
    const bool upload = method == "UploadFile";
    const QString folder = m_server->orloDir() + (upload ? "/upload" : "/request");
    const std::string content = upload ? std::string(100000, 'N') : std::string("3 1 0 9 99\n");
    CRawClient raw(*m_server);
    // Rounds, because the end of the stream and the cancellation race inside gRPC.
    for (int round = 0; round < (ending == "cancel" ? 5 : 2); ++round) {
        // The row with the cancel gets a deadline far away, so that TryCancel() is what ends the
        // call. In the other row the 1000 ms run out while the client does nothing.
        auto context = raw.context(ending == "cancel" ? kStreamDeadlineMs : 1000);
        grpc::Status status;
        if (upload) {
            orlo::v1::Answer reply;
            auto writer = raw.stub().UploadFile(context.get(), &reply);
            orlo::v1::UploadFileChunk chunk;
            chunk.mutable_header()->set_file_name("KILL" + std::to_string(round) + ".MPF");
            chunk.mutable_header()->set_file_type(orlo::v1::FILE_TYPE_PROGRAM);
            writer->Write(chunk);
            chunk.set_data(content);
            writer->Write(chunk);
            if (ending == "cancel") {
                // Waits until the whole content is on disk. The server then holds a file that
                // looks complete and lacks just the half-close, which is the moment when a
                // cancelled upload could be taken for a finished one.
                QTRY_COMPARE(QFileInfo(FilesBelow(folder).value(0)).size(), qint64(content.size()));
                context->TryCancel();
            }
            // WritesDone() is left out on purpose of the test: Finish() alone does not tell the
            // server that the content is complete. In the deadline row it returns when the time of
            // the context has run out.
            status = writer->Finish();
        } else {
            orlo::v1::RequestFileReply reply;
            auto writer = raw.stub().SendRequestFile(context.get(), &reply);
            orlo::v1::RequestFileChunk chunk;
            chunk.mutable_header()->set_file_name("cut.req");
            writer->Write(chunk);
            chunk.set_data(content);
            writer->Write(chunk);
            if (ending == "cancel") {
                QTRY_COMPARE(QFileInfo(FilesBelow(folder).value(0)).size(), qint64(content.size()));
                context->TryCancel();
            }
            status = writer->Finish();
        }
        QCOMPARE(status.error_code(), ending == "cancel" ? grpc::StatusCode::CANCELLED
                                                         : grpc::StatusCode::DEADLINE_EXCEEDED);
        // One line for each round: 1 after the first, 2 after the second. Waiting for it also
        // makes sure that the server has ended this call before the next round starts.
        QTRY_COMPARE(m_server->logText().count("Receive file failed. Peer="), round + 1);
        QTRY_COMPARE(FilesBelow(folder), QStringList());
    }
    // Checked after the last round, so it covers the rounds together: one file handed over in one
    // of them would make the count 1.
    QCOMPARE(Host().count(upload ? ORLO_CB_UPLOAD_FILE : ORLO_CB_RECEIVED_REQ_FILE), 0);
    QVERIFY(m_server->logText().contains(
        QRegularExpression("ERR \\| .*Receive file failed\\. Peer=ipv4:127\\.0\\.0\\.1:\\d+, Method=" + method
                           + ", FileName=\\S+, ErrInfo=The call")));
}

void TestOrloNetServer::temporarySpaceIsBoundedInAllAndPerClient()
{
    // The held upload takes 250000 bytes. Another 100000 of the same client would make 350000,
    // over its own 300000. A second client's 300000 keeps to that bound but makes 550000 in all,
    // over 500000; its 200000 makes 450000 and fits.
    QVERIFY(startServer("upload_max_bytes=1000000\ntemp_space_client_bytes=300000\ntemp_space_bytes=500000"));
    const QString folder = m_server->orloDir() + "/upload";
    CRawClient first(*m_server);
    auto second = m_server->client();
    QTemporaryDir local;
    const auto upload = [&](const char* name, int size, QString& errInfo) {
        const QString path = local.filePath(name);
        return WriteAll(path, QByteArray(size, 'P')) && second->uploadFile(1, path, errInfo);
    };
    // The first client holds 250000 bytes in an upload it does not finish.
    auto held = first.context();
    orlo::v1::Answer heldReply;
    auto writer = first.stub().UploadFile(held.get(), &heldReply);
    // Ends the held upload on each way out of the function, so a failing check does not leave it
    // open until its deadline.
    const auto cancel = qScopeGuard([&held] { held->TryCancel(); });
    orlo::v1::UploadFileChunk chunk;
    chunk.mutable_header()->set_file_name("HELD.MPF");
    QVERIFY(writer->Write(chunk));
    chunk.set_data(std::string(250000, 'H'));
    QVERIFY(writer->Write(chunk));
    // The server counts what has arrived, so the next steps wait until the 250000 bytes are in the
    // file; before that the refusals below might not come.
    QTRY_COMPARE(QFileInfo(FilesBelow(folder).value(0)).size(), qint64(250000));

    // Refused at once: past the first client's own bound, then past the bound of all.
    const grpc::Status status = Upload(first, "MORE.MPF", std::string(100000, 'M'), true);
    QCOMPARE(status.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
    QCOMPARE(QString::fromStdString(status.error_message()),
             QStringLiteral("Files of this client being received would take more than 300000 bytes of temporary space"));
    QString errInfo;
    QVERIFY(!upload("BIG.MPF", 300000, errInfo));
    QCOMPARE(COrloClient::lastCode(), grpc::StatusCode::RESOURCE_EXHAUSTED);
    QCOMPARE(errInfo, QStringLiteral("Files being received would take more than 500000 bytes of temporary space"));
    QVERIFY(m_server->logText().contains("Upload refused: no temporary space left. Peer="));
    QVERIFY2(upload("SMALL.MPF", 200000, errInfo), qPrintable(errInfo));
    // Of the three uploads refused, held or accepted so far beside this one, none reached the
    // host: the count comes from SMALL.MPF alone.
    QCOMPARE(Host().count(ORLO_CB_UPLOAD_FILE), 1);

    // The space comes back when the held upload goes.
    held->TryCancel();
    writer->Finish();
    bool uploaded = false;
    // The server may notice the cancel a little later, so the upload is tried until it fits.
    // uploaded stops further tries: the macro evaluates its condition again after a success and
    // would otherwise send the file twice.
    QTRY_VERIFY(uploaded || (uploaded = upload("BIG.MPF", 300000, errInfo)));
    QCOMPARE(FilesBelow(folder), QStringList());
}

// The file may grow to 1 MiB only, so that a write fails while chunks behind it are still
// arriving: the upload fails with the store's text, the host never sees it, and nothing of
// it is left, neither the file nor its temporary space.
void TestOrloNetServer::failedWriteEndsTheUploadAndLeavesNothing()
{
    // 5000000 bytes hold the 4194304 of the failing upload but not another 1000000 beside them.
    // The upload at the end can therefore pass only if the space of the failed one was given back.
    QVERIFY(startServer("temp_space_client_bytes=5000000"));
    const QString folder = m_server->orloDir() + "/upload";
    CRawClient raw(*m_server);
    // By default a write past the size limit ends the process with SIGXFSZ. With the signal
    // ignored the write fails with an error instead, and the server, which runs in this process,
    // can handle it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered. A lowered hard limit could not be raised again without
    // privileges, and the old value would be lost for the tests that follow.
    small.rlim_cur = 1024 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process and would hit later tests too. The guard covers an
    // early return; on the normal way it is dismissed and the limit restored by hand as soon as
    // the call has ended, before the checks.
    auto restore = qScopeGuard([&saved] { setrlimit(RLIMIT_FSIZE, &saved); });

    auto context = raw.context();
    orlo::v1::Answer reply;
    auto writer = raw.stub().UploadFile(context.get(), &reply);
    orlo::v1::UploadFileChunk chunk;
    chunk.mutable_header()->set_file_name("LARGE.MPF");
    chunk.mutable_header()->set_file_type(orlo::v1::FILE_TYPE_PROGRAM);
    chunk.mutable_header()->set_size(4 * 1024 * 1024);
    writer->Write(chunk);
    chunk.set_data(std::string(64 * 1024, 'W'));
    // 64 pieces of 64 KiB make the 4 MiB announced, and the file reaches its 1 MiB after 16 of
    // them. The loop also ends when Write() fails, which happens once the server has closed the
    // call.
    for (int i = 0; i < 64 && writer->Write(chunk); ++i) {
    }
    writer->WritesDone();
    const grpc::Status status = writer->Finish();
    restore.dismiss();
    setrlimit(RLIMIT_FSIZE, &saved);
    QCOMPARE(status.error_code(), grpc::StatusCode::INTERNAL);
    QCOMPARE(QString::fromStdString(status.error_message()), QStringLiteral("Cannot store the received file"));
    QTRY_VERIFY(m_server->logText().contains("Cannot write received file. File="));
    QTRY_COMPARE(FilesBelow(folder), QStringList());
    QCOMPARE(Host().count(ORLO_CB_UPLOAD_FILE), 0);
    // The space of the failed upload comes back.
    { grpc::Status st = Upload(raw, "NEXT.MPF", std::string(4 * 1024 * 1024, 'N'), true); qWarning() << st.error_code() << st.error_message().c_str(); qWarning().noquote() << m_server->logText().right(1500); }
    bool uploaded = false;
    QTRY_VERIFY(uploaded
                || (uploaded = Upload(raw, "NEXT.MPF", std::string(1000000, 'N'), true).ok()));
}

void TestOrloNetServer::answeredRequestFilesArePruned()
{
    // Built by hand instead of with startServer(), because the files have to lie in the folder
    // before the server starts.
    m_server = std::make_unique<CServerFixture>("request_keep_count=3\nrequest_keep_days=30");
    const QString folder = m_server->orloDir() + "/request";
    QVERIFY(QDir().mkpath(folder));
    const QDateTime now = QDateTime::currentDateTime();
    // Five files count as answered, a to e. Keeping the newest three leaves a, b and c; d goes
    // although it is four hours old, and e is both over the count and over 30 days. waiting.req
    // and arriving.tmp are as old as e but stay, as they are not answered. The ending is
    // recognised in upper and lower case.
    const QList<QPair<QString, QDateTime>> files {
        {"a.REP", now.addSecs(-3600)},     {"b.REC", now.addSecs(-7200)},  {"c.rep", now.addSecs(-10800)},
        {"d.REP", now.addSecs(-14400)},    {"e.REP", now.addDays(-40)},    {"waiting.req", now.addDays(-40)},
        {"arriving.tmp", now.addDays(-40)}};
    for (const auto& [name, modified] : files) {
        QFile file(folder + "/" + name);
        // flush() has to come before setFileTime(): bytes written out later, when the file is
        // closed, would set the time back to now.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("3 1 0 5 2.5\n") > 0 && file.flush());
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    QVERIFY(m_server->create() && m_server->start());
    QTRY_COMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 (QStringList {"a.REP", "arriving.tmp", "b.REC", "c.rep", "waiting.req"}));
    // d.REP and e.REP make the 2 removed; the 3 kept are the answered ones and leave out the two
    // files that do not count.
    QVERIFY(m_server->logText().contains("Answered request files removed. Folder=" + folder + ", Removed=2, Kept=3"));
}

void TestOrloNetServer::clientConnectionIsReported()
{
    // The linger is how long the server waits after a client has gone before it tells the host;
    // 100 ms keeps the wait below short.
    QVERIFY(startServer("client_linger_ms=100"));
    QString errInfo;
    QVERIFY(m_client->ping(errInfo));
    QTRY_VERIFY(!PeerOfAction("Ping", ORLO_CLIENT_CONNECTED).isEmpty());
    // The peer is noted while the client is connected, as the way to find its disconnect among the
    // recorded calls later.
    const QString peer = PeerOfAction("Ping", ORLO_CLIENT_CONNECTED);
    QVERIFY2(kLoopbackPeer.match(peer).hasMatch(), qPrintable(peer));
    // More calls on the same connection are no new connection.
    QList<double> values;
    m_client->readR(0, 1, values, errInfo);
    m_client.reset();
    QTRY_VERIFY(HasAction(peer, ORLO_CLIENT_DISCONNECTED));
    // Counted after the disconnect was reported, when the record for this peer is complete. The
    // read in between must not have added a second connect.
    int connects = 0;
    for (const auto& call : Host().calls(ORLO_CB_CLIENT_ACTION))
        connects += call.peer == peer && call.args.value(1).toInt() == ORLO_CLIENT_CONNECTED ? 1 : 0;
    QCOMPARE(connects, 1);
}

void TestOrloNetServer::longMessageDoesNotHoldUpOtherClients()
{
    QVERIFY(startServer());
    Host().holdMessages();
    Host().values()->clickedButton = 1;
    // sendMessage() does not return until the host answers, so it runs in a thread of its own
    // while the test goes on.
    auto asking = std::async(std::launch::async, [this] {
        int clicked = 0;
        QString input;
        QString errInfo;
        const bool ok = m_client->sendMessage(1, 0, 0, "Continue?", QString(), clicked, input, errInfo);
        return ok && clicked == 1;
    });
    // From here on the message is with the host, so the read below really overlaps it.
    QTRY_COMPARE(Host().count(ORLO_CB_SEND_MSG), 1);

    auto other = m_server->client();
    Host().values()->readValues = {42};
    auto reading = std::async(std::launch::async, [&other] {
        QList<double> values;
        QString errInfo;
        return other->readR(1, 1, values, errInfo) && values == QList<double> {42};
    });
    // wait_for() with zero seconds just asks for the state; the macro does the waiting and gives
    // up after its own timeout instead of blocking in get().
    QTRY_VERIFY(reading.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    QVERIFY(reading.get());
    // The message has to be open still. Were it answered by now, the read might have been served
    // after it, and the test would prove nothing.
    QVERIFY(asking.wait_for(std::chrono::seconds(0)) != std::future_status::ready);

    Host().releaseMessages();
    QVERIFY(asking.get());
}

// One running call at most and no queue: a client's boxes waiting for the operator must
// still leave that place to the other clients' calls, and one client gets one box at a time.
void TestOrloNetServer::waitingMessagesTakeNoPlaceOfOtherCalls()
{
    QVERIFY(startServer("max_concurrent_calls=1\nmax_queued_calls=0"));
    Host().holdMessages();
    Host().values()->readValues = {42};
    CRawClient asker(*m_server);
    // Sends through one CRawClient and therefore from one client in the server's eyes; the id
    // alone differs between the calls.
    const auto ask = [&asker](unsigned long long id) {
        auto context = asker.context();
        orlo::v1::SendMessageRequest request;
        request.set_id(id);
        request.set_text("Probe again?");
        orlo::v1::SendMessageReply reply;
        return asker.stub().SendMessage(context.get(), request, &reply);
    };
    auto other = m_server->client();
    std::future<grpc::Status> first;
    std::future<bool> othersBox;
    // Declared after the two futures and so destroyed before them. The destructor of a future from
    // std::async waits for its call, which would not end while the host still holds the message.
    const auto release = qScopeGuard([] { Host().releaseMessages(); });

    first = std::async(std::launch::async, ask, 1);
    QTRY_COMPARE(Host().count(ORLO_CB_SEND_MSG), 1);
    // Run on this thread, as a refused message returns at once. New ids make no difference: the
    // bound goes by the client and not by the message.
    for (unsigned long long id : {2ULL, 3ULL}) {
        const grpc::Status refused = ask(id);
        QCOMPARE(refused.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
        QCOMPARE(refused.error_message(), std::string("A message of this client is already waiting for the operator"));
    }
    QCOMPARE(Host().count(ORLO_CB_SEND_MSG), 1);
    QVERIFY(m_server->logText().contains(
        "Call refused: A message of this client is already waiting for the operator. Peer="));

    QList<double> values;
    QString errInfo;
    // Served although the settings allow one running call and no queue: the open box does not take
    // that one place.
    QVERIFY2(other->readR(1, 1, values, errInfo), qPrintable(errInfo));
    QCOMPARE(values, QList<double> {42});
    othersBox = std::async(std::launch::async, [&other] {
        int clicked = 0;
        QString input;
        QString errInfo;
        return other->sendMessage(9, 0, 0, "Next part?", QString(), clicked, input, errInfo);
    });
    // The other client's box reaches the host beside the first one, so the bound of one box
    // applies to each client separately.
    QTRY_COMPARE(Host().count(ORLO_CB_SEND_MSG), 2);
    QVERIFY(first.wait_for(std::chrono::seconds(0)) != std::future_status::ready);

    Host().releaseMessages();
    QVERIFY(first.get().ok());
    QVERIFY(othersBox.get());
    // Answered, the client may ask again (QTRY_VERIFY evaluates once more after success).
    bool askedAgain = false;
    QTRY_VERIFY(askedAgain || (askedAgain = ask(4).ok()));
}

void TestOrloNetServer::messageOfAGoneClientIsCancelled_data()
{
    QTest::addColumn<bool>("clientCancels"); // else the call's deadline passes
    QTest::addColumn<QString>("reason");
    QTest::newRow("client cancels") << true << "the client cancelled the call";
    QTest::newRow("deadline passes") << false << "the call's deadline passed";
}

void TestOrloNetServer::messageOfAGoneClientIsCancelled()
{
    QFETCH(bool, clientCancels);
    QFETCH(QString, reason);
    // The box of a client that has gone must not stay on the panel: the host hears of it.
    QVERIFY(startServer());
    Host().holdMessages();
    const auto release = qScopeGuard([] { Host().releaseMessages(); });
    CRawClient raw(*m_server);
    // 1500 ms leave the message time to reach the host before the deadline passes by itself. In
    // the other row the deadline is far off, so the cancel is what ends the call.
    auto context = raw.context(clientCancels ? kStreamDeadlineMs : 1500);
    auto asking = std::async(std::launch::async, [&raw, &context] {
        orlo::v1::SendMessageRequest request;
        request.set_id(41);
        request.set_text("Still there?");
        orlo::v1::SendMessageReply reply;
        return raw.stub().SendMessage(context.get(), request, &reply).error_code();
    });
    // The call must be with the host before it is cancelled; a message that had not got there
    // would need no cancelling, and the host would hear nothing.
    QTRY_COMPARE(Host().count(ORLO_CB_SEND_MSG), 1);
    if (clientCancels)
        context->TryCancel();
    QCOMPARE(int(asking.get()), int(clientCancels ? grpc::StatusCode::CANCELLED : grpc::StatusCode::DEADLINE_EXCEEDED));
    // The client learns the end of its call from its own library, the host a little later from the
    // server, hence the wait.
    QTRY_COMPARE(Host().count(ORLO_CB_CANCEL_MSG), 1);
    QCOMPARE(Host().calls(ORLO_CB_CANCEL_MSG).first().args, (QStringList {"41", reason}));
    QTRY_VERIFY(m_server->logText().contains("Message call ended before the operator answered. Peer="));
    QVERIFY(m_server->logText().contains(", MsgId=41, Reason=" + reason));
}

void TestOrloNetServer::subscriptionNumbersEventsAndResumes()
{
    QVERIFY(startServer());
    auto live = m_client->subscribe(orlo::v1::SubscribeRequest(), kStreamDeadlineMs);
    orlo::v1::Event event;
    QVERIFY(live->read(event));
    QVERIFY(event.has_hello());
    // The hello stands outside the sequence and carries 0. A last_seq of 0 says that this run has
    // not published an event yet.
    QCOMPARE(event.seq(), 0ULL);
    QCOMPARE(event.hello().last_seq(), 0ULL);
    const quint64 streamId = event.hello().stream_id();

    // The status equals the number the event will get, 1 to 5, so each event shows by its content
    // whether it is in its place.
    for (int i = 1; i <= 5; ++i)
        QVERIFY(Lib().notifyMachineStatus(i, "alarm ü", "", "", 0));
    for (quint64 seq = 1; seq <= 5; ++seq) {
        QVERIFY(live->read(event));
        QCOMPARE(event.seq(), seq);
        QCOMPARE(event.machine_status().status(), static_cast<int>(seq));
        QCOMPARE(QString::fromStdString(event.machine_status().alarm_text()), QStringLiteral("alarm ü"));
    }
    // notifyAxisPos() takes pointers to char that are not const, so the names need arrays; a
    // string literal would not convert.
    char x[] = "X1";
    char c[] = "C";
    char* names[] = {x, c};
    double positions[] = {12.5, -90};
    QVERIFY(Lib().notifyAxisPos(names, positions, 2));
    QVERIFY(live->read(event));
    // Other kinds of event continue the same numbering: after five machine states the axis
    // positions are 6 and the program status below is 7.
    QCOMPARE(event.seq(), 6ULL);
    QCOMPARE(event.axis_positions().axes_size(), 2);
    QCOMPARE(event.axis_positions().axes(0).name(), std::string("X1"));
    QCOMPARE(event.axis_positions().axes(1).position(), -90.0);
    QVERIFY(Lib().notifyProgramStatus(3, 1, "GAUGE", "Program execution canceled"));
    QVERIFY(live->read(event));
    QCOMPARE(event.program_status().message(), std::string("Program execution canceled"));

    // The client says that it has seen 3, so 4 to 7 come from the history, and the event published
    // afterwards follows as 8. Neither a gap nor a double may show where history and live events
    // meet.
    orlo::v1::SubscribeRequest resume;
    resume.set_resume(true);
    resume.set_resume_after_seq(3);
    resume.set_stream_id(streamId);
    // The temporary client is gone at the end of this statement; the subscription is read on
    // without it, so it has to keep its connection by itself.
    auto resumed = m_server->client()->subscribe(resume, kStreamDeadlineMs);
    QVERIFY(resumed->read(event));
    QVERIFY(event.has_hello());
    QCOMPARE(event.hello().last_seq(), 7ULL);
    for (quint64 seq = 4; seq <= 7; ++seq) {
        QVERIFY(resumed->read(event));
        QCOMPARE(event.seq(), seq);
    }
    QVERIFY(Lib().notifyMachineStatus(1, "", "", "", 0));
    QVERIFY(resumed->read(event));
    QCOMPARE(event.seq(), 8ULL);
}

void TestOrloNetServer::resumeBeyondHistoryGivesGap_data()
{
    QTest::addColumn<quint64>("after");
    QTest::addColumn<bool>("otherRun");
    QTest::addColumn<quint64>("firstMissed");
    QTest::addColumn<quint64>("lastMissed");
    // Ten events with a history of four leave 7 to 10. A client that has seen 2 lacks 3 to 10, of
    // which 3 to 6 are gone; one that has seen nothing lacks 1 to 6.
    QTest::newRow("too old") << quint64(2) << false << quint64(3) << quint64(6);
    QTest::newRow("from the start") << quint64(0) << false << quint64(1) << quint64(6);
    // 8 lies within the history, yet it counts for another run. The server must not go on at 9 but
    // has to treat the client as one that has seen nothing of this run.
    QTest::newRow("numbers of another run") << quint64(8) << true << quint64(1) << quint64(6);
}

void TestOrloNetServer::resumeBeyondHistoryGivesGap()
{
    QFETCH(quint64, after);
    QFETCH(bool, otherRun);
    QFETCH(quint64, firstMissed);
    QFETCH(quint64, lastMissed);
    QVERIFY(startServer("history_events=4"));
    // Subscribed just to learn the stream id from its hello; the events that follow are not read
    // from it.
    auto probe = m_client->subscribe(orlo::v1::SubscribeRequest(), kStreamDeadlineMs);
    orlo::v1::Event event;
    QVERIFY(probe->read(event));
    const quint64 streamId = event.hello().stream_id();
    for (int i = 0; i < 10; ++i)
        QVERIFY(Lib().notifyProgramStatus(1, 1, qPrintable(QString("P%1").arg(i)), ""));

    orlo::v1::SubscribeRequest resume;
    resume.set_resume(true);
    resume.set_resume_after_seq(after);
    resume.set_stream_id(otherRun ? streamId + 1 : streamId);
    auto resumed = m_server->client()->subscribe(resume, kStreamDeadlineMs);
    QVERIFY(resumed->read(event));
    // 10 published less 4 kept: 7 is the oldest event that can still be sent.
    QCOMPARE(event.hello().oldest_seq(), 7ULL);
    QVERIFY(resumed->read(event));
    QVERIFY(event.has_gap());
    // A gap has no number of its own. With 0 it cannot be taken for an event, which would move the
    // point from which a client resumes.
    QCOMPARE(event.seq(), 0ULL);
    QCOMPARE(event.gap().first_missed_seq(), firstMissed);
    QCOMPARE(event.gap().last_missed_seq(), lastMissed);
    for (quint64 seq = 7; seq <= 10; ++seq) {
        QVERIFY(resumed->read(event));
        QCOMPARE(event.seq(), seq);
        // The names count from 0 and the numbers from 1, so event 7 carries P6.
        QCOMPARE(event.program_status().program_name(), QString("P%1").arg(seq - 1).toStdString());
    }
}

void TestOrloNetServer::resumeFromAnotherRunGivesGap_data()
{
    QTest::addColumn<bool>("otherStreamId");
    QTest::addColumn<quint64>("after");
    QTest::newRow("stream id of another run") << true << quint64(2);
    QTest::newRow("numbers beyond this run") << false << quint64(50);
}

void TestOrloNetServer::resumeFromAnotherRunGivesGap()
{
    QFETCH(bool, otherStreamId);
    QFETCH(quint64, after);
    QVERIFY(startServer());
    auto probe = m_client->subscribe(orlo::v1::SubscribeRequest(), kStreamDeadlineMs);
    orlo::v1::Event event;
    QVERIFY(probe->read(event));
    const quint64 streamId = event.hello().stream_id();
    for (int i = 1; i <= 3; ++i)
        QVERIFY(Lib().notifyMachineStatus(i, "", "", "", 0));

    // As after a restart of the host: every event of this run is still held,
    // yet whatever the earlier run sent after the client's number is lost.
    orlo::v1::SubscribeRequest resume;
    resume.set_resume(true);
    resume.set_resume_after_seq(after);
    // In the second row the request names no stream, so the number has to give it away: 50 lies
    // beyond the 3 events of this run.
    resume.set_stream_id(otherStreamId ? streamId + 1 : 0);
    auto resumed = m_server->client()->subscribe(resume, kStreamDeadlineMs);
    QVERIFY(resumed->read(event));
    QVERIFY(event.has_hello());
    QVERIFY(resumed->read(event));
    QVERIFY(event.has_gap());
    // First 1 and last 0 make an empty range. No event of this run is missing, as 1 to 3 follow
    // below; the gap is there to say that something of an earlier run may be.
    QCOMPARE(event.gap().first_missed_seq(), 1ULL);
    QCOMPARE(event.gap().last_missed_seq(), 0ULL);
    for (quint64 seq = 1; seq <= 3; ++seq) {
        QVERIFY(resumed->read(event));
        QCOMPARE(event.seq(), seq);
    }
}

void TestOrloNetServer::malformedRequestIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"SelectProgram", "SendMessage", "SendMessage input name", "CheckFileExists",
                             "DownloadFile", "FetchJournal", "UploadFile", "SendRequestFile"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestOrloNetServer::malformedRequestIsRefused()
{
    QFETCH(QString, kind);
    QVERIFY(startServer());
    // In the texts below the literal is split behind the escape, because a hex escape takes in the
    // hex digits that follow it: unsplit, the F and E would become part of it. In UTF-8 the byte
    // 0xdc opens a character of two bytes, and an F cannot be the second.
    CRawClient raw(*m_server);
    // Latin-1 bytes where UTF-8 is due, as an 8-bit client would send them.
    const grpc::Status status = raw.call(kind, "PR\xdc" "FEN.MPF");
    QCOMPARE(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    QCOMPARE(status.error_message(), std::string("malformed request"));
    // The refusal comes before the host hears of the request. The client action is left out of the
    // check, as it reports the connection and not the request.
    for (int callback = 0; callback < ORLO_CB_COUNT; ++callback) {
        if (callback != ORLO_CB_CLIENT_ACTION)
            QCOMPARE(Host().count(callback), 0);
    }
    QVERIFY(m_server->logText().contains("Call refused: malformed request. Peer="));
    QCOMPARE(FilesBelow(m_server->orloDir() + "/upload"), QStringList());
    QCOMPARE(FilesBelow(m_server->orloDir() + "/request"), QStringList());
    // The same call with a valid text is served.
    QVERIFY(raw.call(kind, "PR\xc3\x9c" "FEN.MPF").error_code() != grpc::StatusCode::INVALID_ARGUMENT);
}

void TestOrloNetServer::pathTooLongForAnyFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("callback");
    QTest::newRow("SelectProgram") << "SelectProgram" << int(ORLO_CB_SELECT_PROGRAM);
    QTest::newRow("CheckFileExists") << "CheckFileExists" << int(ORLO_CB_CHECK_FILE_EXISTS);
    QTest::newRow("DownloadFile") << "DownloadFile" << int(ORLO_CB_DOWNLOAD_FILE);
}

void TestOrloNetServer::pathTooLongForAnyFileIsRefused()
{
    // The kinds share one limit and one text, and the table tells which callback each would reach.
    QFETCH(QString, kind);
    QFETCH(int, callback);
    QVERIFY(startServer());
    CRawClient raw(*m_server);
    // One byte more than any path of this system may have; a megabyte costs the same.
    for (const std::size_t bytes : {std::size_t(4096), std::size_t(1024 * 1024)}) {
        // The slash counts, hence bytes - 1 letters: 4096 in all is one over the 4095 allowed. The
        // megabyte comes back with the same answer.
        const grpc::Status status = raw.call(kind, "/" + std::string(bytes - 1, 'a'));
        QCOMPARE(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
        QCOMPARE(status.error_message(), std::string("Path too long: at most 4095 bytes"));
    }
    QCOMPARE(Host().count(callback), 0);
    const QString log = m_server->logText();
    QVERIFY(log.contains("Call refused: path too long. Peer="));
    // The log line keeps its bound however long the path.
    QVERIFY(log.size() < 64 * 1024);
    // The longest path a file may have still reaches the host.
    raw.call(kind, "/" + std::string(4094, 'a'));
    // The slash and 4094 letters make 4095 bytes, the limit itself. The count was 0 above, so this
    // one call comes from the path that fits.
    QCOMPARE(Host().count(callback), 1);
}

void TestOrloNetServer::malformedSubscribeIsRefused()
{
    QVERIFY(startServer());
    // The bytes go through streamBytes(), as a request object would not serialise to something
    // broken. The last character is split off in the literal so that it does not become part of
    // the hex escape before it.
    CRawClient raw(*m_server);
    // resume = true, then a field whose length runs past the end.
    const grpc::Status status = raw.streamBytes("/orlo.v1.Orlo/Subscribe", std::string("\x08\x01\xf2\x03\x18" "c"));
    QCOMPARE(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    QCOMPARE(status.error_message(), std::string("malformed request"));
    QVERIFY(m_server->logText().contains("Call refused: malformed request. Peer="));
}

void TestOrloNetServer::manyClientsCallingBackToBackAreServed()
{
    // Far more clients than calls run at once: the others wait their turn.
    QVERIFY(startServer("max_concurrent_calls=2"));
    Host().values()->readValues = {4.5};
    constexpr int kClients = 48;
    constexpr int kCalls = 20;
    std::atomic<int> served {0};
    std::atomic<int> refused {0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        // The capture is initialised on this thread, so m_server->client() is not called by
        // several threads at once. Each thread owns its client, and the connection goes when the
        // thread's function does.
        clients.emplace_back([&, client = m_server->client()] {
            for (int call = 0; call < kCalls; ++call) {
                QList<double> values;
                QString errInfo;
                if (client->readR(0, 1, values, errInfo) && values == QList<double> {4.5})
                    ++served;
                else
                    ++refused;
            }
        });
    }
    for (auto& client : clients)
        client.join();
    // 48 clients with 20 calls each are 960 calls. A client has one call open at a time, so with
    // two running at most 46 wait; the default bound of the queue has to leave room for them, or
    // some would be refused.
    QCOMPARE(refused.load(), 0);
    QCOMPARE(served.load(), kClients * kCalls);
    QVERIFY(!m_server->logText().contains("Call refused"));
}

void TestOrloNetServer::callsBeyondTheRunningOnesWaitTheirTurn()
{
    // Without linger the host hears of the impatient client's going as soon
    // as the server has ended its call.
    QVERIFY(startServer("max_concurrent_calls=1\nmax_queued_calls=2\nclient_linger_ms=0"));
    Host().hold(ORLO_CB_SELECT_PROGRAM);
    Host().values()->readValues = {7};
    auto waitingClient = m_server->client();
    CRawClient raw(*m_server);
    // Calls with an index and a deadline of its own. The host records the index as first argument,
    // so it serves as the mark by which the calls are told apart at the end.
    auto readR = [&raw](int index, int deadlineMs) {
        auto ctx = raw.context(deadlineMs);
        orlo::v1::ReadRParametersRequest request;
        request.set_index(index);
        request.set_count(1);
        orlo::v1::ReadRParametersReply reply;
        return raw.stub().ReadRParameters(ctx.get(), request, &reply);
    };
    std::future<bool> selecting;
    std::future<bool> waiting;
    std::future<grpc::Status> impatient;
    // Declared after the calls: a failing check releases them before it waits for them.
    const auto release = qScopeGuard([] { Host().releaseMessages(); });

    selecting = std::async(std::launch::async, [this] {
        QString errInfo;
        return m_client->selectProgram("GAUGE.MPF", errInfo);
    });
    QTRY_COMPARE(Host().count(ORLO_CB_SELECT_PROGRAM), 1);
    // The one call that runs is held by the host: the next two wait.
    waiting = std::async(std::launch::async, [&waitingClient] {
        QList<double> values;
        QString errInfo;
        return waitingClient->readR(0, 1, values, errInfo) && values == QList<double> {7};
    });
    // The host is told of a connection when its call has come to the server, though the call
    // itself still waits. This is how the test knows that the first waiting call is in the queue
    // before it sends the next.
    QTRY_VERIFY(!PeerOfAction("ReadRParameters", ORLO_CLIENT_CONNECTED).isEmpty());
    impatient = std::async(std::launch::async, readR, 99, 1000);
    QTRY_VERIFY(!PeerOfAction("ReadRParameters", ORLO_CLIENT_CONNECTED, 1).isEmpty());
    // nth = 1 is surely the impatient client, because the report of the waiting one was seen
    // before this call was started.
    const QString impatientPeer = PeerOfAction("ReadRParameters", ORLO_CLIENT_CONNECTED, 1);

    // Past the queue's bound a call is refused at once.
    const grpc::Status refused = readR(1, kStreamDeadlineMs);
    // One call runs and two wait, so this fourth one finds the queue full.
    QCOMPARE(refused.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
    QCOMPARE(refused.error_message(), std::string("Too many calls at once"));
    QVERIFY(m_server->logText().contains("Call refused: too many calls waiting."));

    // A waiting call whose deadline passes ends without reaching the host,
    // and its place in the queue is free again.
    // The server's deadline trails the client's by the way there, and the
    // client's cancel may reach it after a call sent right behind: only once
    // the server has ended the call is its place known to be free.
    QCOMPARE(impatient.get().error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
    QTRY_VERIFY(HasAction(impatientPeer, ORLO_CLIENT_DISCONNECTED));
    // The answer tells two refusals apart: DEADLINE_EXCEEDED means that the call was given the
    // free place and waited there for its 200 ms, where a full queue would have answered
    // RESOURCE_EXHAUSTED.
    QCOMPARE(readR(2, 200).error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
    // The first waiting call is still in its place: neither the refused nor the expired calls have
    // pushed it out.
    QVERIFY(waiting.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
    Host().releaseMessages();
    QVERIFY(selecting.get());
    QVERIFY(waiting.get());
    // 99 is the index of the call that expired in the queue. Had it been started after the release
    // although its client was gone, it would show here.
    for (const auto& call : Host().calls(ORLO_CB_READ_R_VAR))
        QVERIFY(call.args.value(0) != "99");
}

void TestOrloNetServer::journalWithoutSubscriberStaysListed()
{
    QVERIFY(startServer());
    const QString path = m_server->journalDir() + "/Tarvex20240101120000.cna";
    const QByteArray content = "X 1.000\nY 2.000\n";
    QVERIFY(WriteAll(path, content));
    // A file with the other ending counts as not finished yet; the list below has one entry and
    // leaves it out.
    QVERIFY(WriteAll(m_server->journalDir() + "/Tarvex20240101120001.cnp", "half written"));
    // False says that no subscriber took the journal. It is not lost by that: it stays in the
    // folder and in the list.
    QVERIFY(!Lib().notifyJournal(path.toLocal8Bit().constData()));

    QList<COrloClient::CJournalInfo> journals;
    QString errInfo;
    QVERIFY(m_client->listJournals(journals, errInfo));
    QCOMPARE(journals.size(), 1);
    QCOMPARE(journals.first().name, QStringLiteral("Tarvex20240101120000.cna"));
    QCOMPARE(journals.first().size, quint64(content.size()));

    QTemporaryDir local;
    // The name leads from the journal folder to the token file. The check after it makes sure that
    // the client has not even left an empty file behind.
    QVERIFY(!m_client->fetchJournal("../OrloNetServer.token", local.filePath("t"), true, errInfo));
    // A path is refused for what it is, as in uploads.
    QCOMPARE(int(COrloClient::lastCode()), int(grpc::StatusCode::INVALID_ARGUMENT));
    QVERIFY(!QFileInfo::exists(local.filePath("t")));
    // Fetching without marking keeps it listed; marking takes it off.
    QVERIFY(m_client->fetchJournal(journals.first().name, local.filePath("a"), false, errInfo));
    QVERIFY(m_client->listJournals(journals, errInfo));
    QCOMPARE(journals.size(), 1);
    QVERIFY2(m_client->fetchJournal(journals.first().name, local.filePath("b"), true, errInfo), qPrintable(errInfo));
    QCOMPARE(ReadAll(local.filePath("b")), content);
    // The journal is taken off the list after its transfer, perhaps a moment later than the client
    // has its last byte. It is moved to the sent folder and not deleted, as the next check shows.
    QTRY_VERIFY(m_client->listJournals(journals, errInfo) && journals.isEmpty());
    QVERIFY(QFileInfo::exists(m_server->journalDir() + "/sent/Tarvex20240101120000.cna"));
}

void TestOrloNetServer::journalReachesSubscribers()
{
    QVERIFY(startServer());
    auto subscription = m_client->subscribe(orlo::v1::SubscribeRequest(), kStreamDeadlineMs);
    orlo::v1::Event event;
    // The hello is read first: from then on the subscription counts as a receiver, and
    // notifyJournal() below returns true.
    QVERIFY(subscription->read(event));
    const QString path = m_server->journalDir() + "/Tarvex20240101120002.cna";
    QVERIFY(WriteAll(path, "Z 3.000\n"));
    QVERIFY(Lib().notifyJournal(path.toLocal8Bit().constData()));
    QVERIFY(subscription->read(event));
    QCOMPARE(event.journal().name(), std::string("Tarvex20240101120002.cna"));
    QCOMPARE(event.journal().content(), std::string("Z 3.000\n"));
    QList<COrloClient::CJournalInfo> journals;
    QString errInfo;
    // A journal delivered as an event counts as sent without a fetch, so it leaves the list by
    // itself.
    QTRY_VERIFY(m_client->listJournals(journals, errInfo) && journals.isEmpty());
}

void TestOrloNetServer::logFileProgressPerClient()
{
    QVERIFY(startServer());
    auto subscription = m_client->subscribe(orlo::v1::SubscribeRequest(), kStreamDeadlineMs);
    orlo::v1::Event event;
    QVERIFY(subscription->read(event));
    // The peer has to be known before the log is announced, because notifyLogFile() is told by
    // peer who is to get it.
    QTRY_VERIFY(!PeerOfAction("Subscribe", ORLO_CLIENT_CONNECTED).isEmpty());
    const QString peer = PeerOfAction("Subscribe", ORLO_CLIENT_CONNECTED);

    QTemporaryDir dir;
    const QString log = dir.filePath("Gleanix.log");
    QVERIFY(WriteAll(log, "2024-01-01 12:00:00.000 | INF | 0001 | Started\n"));
    // Kept in a variable, since constData() points into it and a temporary would be gone before
    // the call. The second peer's address comes from a range reserved for documentation, so no
    // client can be connected from it.
    const QByteArray peerText = peer.toUtf8();
    const char* peers[] = {peerText.constData(), "ipv4:192.0.2.5:8510"};
    QVERIFY(Lib().notifyLogFile(log.toLocal8Bit().constData(), peers, 2));
    QVERIFY(subscription->read(event));
    QCOMPARE(event.log_file().name(), std::string("Gleanix.log"));
    QCOMPARE(QByteArray::fromStdString(event.log_file().content()), ReadAll(log));
    // Both peers get state 1 first. Then they part: 2 for the one whose subscription received the
    // file, 3 for the one that is not there.
    QTRY_COMPARE(LogStates(peer), (QStringList {"1", "2"}));
    QTRY_COMPARE(LogStates("ipv4:192.0.2.5:8510"), (QStringList {"1", "3"}));
    QCOMPARE(Host().calls(ORLO_CB_GET_LOG_FILES).first().args.first(), log);

    // An array of length 0 is not allowed in C++, so it holds one null pointer, and the count of 0
    // says that there are no peers. An empty path and an empty list of peers are both turned down.
    const char* none[] = {nullptr};
    QVERIFY(!Lib().notifyLogFile("", peers, 1));
    QVERIFY(!Lib().notifyLogFile(log.toLocal8Bit().constData(), none, 0));
}

void TestOrloNetServer::requestFileAnswerReachesSender_data()
{
    QTest::addColumn<QByteArray>("request");
    // What the host does with the request file. Empty means that it removes the file, which stands
    // for success; otherwise it renames it to this ending, .REC for done and kept, .REP for
    // failed.
    QTest::addColumn<QString>("answerAs");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QString>("resultName");
    QTest::addColumn<bool>("resultWritten");
    QTest::addColumn<QString>("stateErrInfo");
    QTest::newRow("read variable with result") << QByteArray("4 1 0 5 R1.TXT\nignored\n") << QString() << true
                                               << QStringLiteral("R1.TXT") << true << QString();
    // The host's interpreter skips a byte-order mark and trims Unicode blanks: so must the
    // library, or it sets the result aside as unasked for.
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf" "4 1 0 5 BOM.TXT\r\n") << QString() << true
                                     << QStringLiteral("BOM.TXT") << true << QString();
    QTest::newRow("no-break space after the name") << QByteArray("4 1 0 5 NB.TXT\xc2\xa0\n") << QString() << true
                                                   << QStringLiteral("NB.TXT") << true << QString();
    // The request names a result, but none is written. The server waits 10 s for it and then turns
    // the success into a failure with a text of its own, so this row takes that long.
    QTest::newRow("success without its result") << QByteArray("4 1 0 5 R2.TXT\n") << QString() << false
                                                << QStringLiteral("R2.TXT") << false
                                                << "The CNC side wrote no result file R2.TXT within 10 s";
    QTest::newRow("kept after success") << QByteArray("3 1 1 5 2.5\n") << QStringLiteral(".REC") << true << QString()
                                        << false << QString();
    QTest::newRow("failed") << QByteArray("9 1 0 x\n") << QStringLiteral(".REP") << false << QString() << false
                            << QString();
}

void TestOrloNetServer::requestFileAnswerReachesSender()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, answerAs);
    QFETCH(bool, succeeded);
    QFETCH(QString, resultName);
    QFETCH(bool, resultWritten);
    QFETCH(QString, stateErrInfo);
    QVERIFY(startServer("answer_poll_ms=20"));
    auto subscription = m_client->subscribe(orlo::v1::SubscribeRequest(), kStreamDeadlineMs);
    orlo::v1::Event event;
    // The hello has to be read before the request is sent, so that the state event meets a
    // subscription that stands.
    QVERIFY(subscription->read(event));

    QTemporaryDir local;
    QVERIFY(WriteAll(local.filePath("probe.req"), request));
    quint64 id = 0;
    QString expected;
    QString errInfo;
    QVERIFY2(m_client->sendRequestFile(local.filePath("probe.req"), id, expected, errInfo), qPrintable(errInfo));
    QVERIFY(id > 0);
    // The server reads the name of the result out of the request and tells the client what to
    // expect; it is empty when the request asks for none.
    QCOMPARE(expected, resultName);
    const auto calls = Host().calls(ORLO_CB_RECEIVED_REQ_FILE);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().args.at(0), QStringLiteral("probe.req"));
    QVERIFY(calls.first().args.at(1).startsWith(m_server->orloDir() + "/request/"));
    // The host is given two paths: a temporary one and the name under which the request lies when
    // the call returns. The test goes on with the second.
    QVERIFY(calls.first().args.at(1).endsWith(".tmp"));
    const QString reqFile = calls.first().args.at(2);
    QCOMPARE(ReadAll(reqFile), request);

    // The host answers as the plug-in does.
    if (resultWritten)
        QVERIFY(WriteAll(m_server->answerDir() + "/" + resultName, "R5=1.5\n"));
    // By now the result is in the answer folder. The order matters, as the going of the request
    // file is the sign that the request is over. In the other case completeBaseName() takes off
    // just the last ending, which answerAs replaces.
    if (answerAs.isEmpty())
        QVERIFY(QFile::remove(reqFile));
    else
        QVERIFY(QFile::rename(reqFile, QFileInfo(reqFile).path() + "/" + QFileInfo(reqFile).completeBaseName() + answerAs));

    bool haveState = false;
    // True from the start when no result is due, so that the checks below need no case of their
    // own.
    bool haveResult = !resultWritten;
    // Ends with the state. If none came, the deadline of the subscription would end the read, and
    // the check behind the loop would fail.
    while (!haveState && subscription->read(event)) {
        if (event.has_request_state()) {
            QCOMPARE(event.request_state().request_id(), id);
            QCOMPARE(event.request_state().request_file_name(), std::string("probe.req"));
            QCOMPARE(event.request_state().state() == orlo::v1::RequestState::STATE_SUCCEEDED, succeeded);
            QCOMPARE(QString::fromStdString(event.request_state().err_info()), stateErrInfo);
            // The state is the last word: a result comes before it.
            QVERIFY(haveResult);
            haveState = true;
        } else if (event.has_result_file()) {
            QCOMPARE(event.result_file().request_id(), id);
            QCOMPARE(QString::fromStdString(event.result_file().name()), resultName);
            QCOMPARE(event.result_file().content(), std::string("R5=1.5\n"));
            haveResult = true;
        }
    }
    QVERIFY(haveState && haveResult);
    if (resultWritten) {
        QTRY_COMPARE(Host().count(ORLO_CB_SEND_RESULT_FILE), 1);
        const auto sent = Host().calls(ORLO_CB_SEND_RESULT_FILE).first();
        QVERIFY(kLoopbackPeer.match(sent.peer).hasMatch());
        // The host hears that the result went out, with the path and a "1". After that the server
        // removes the file from the answer folder.
        QCOMPARE(sent.args, (QStringList {m_server->answerDir() + "/" + resultName, "1"}));
        QTRY_VERIFY(!QFileInfo::exists(m_server->answerDir() + "/" + resultName));
    }
}

// Two logical clients on one connection (as grpc-js shares one per target): the fate of one's
// request is not the other's business.
void TestOrloNetServer::eventsForAClientIdReachOnlyThatId()
{
    QVERIFY(startServer("answer_poll_ms=20"));
    CRawClient connection(*m_server);
    // Both use one connection and so have the same peer address. The metadata entry is what the
    // server can tell them by.
    const auto as = [&](const char* clientId) {
        auto context = connection.context();
        context->AddMetadata("orlo-client-id", clientId);
        return context;
    };
    auto contextA = as("client-a");
    auto contextB = as("client-b");
    auto eventsA = connection.stub().Subscribe(contextA.get(), orlo::v1::SubscribeRequest());
    auto eventsB = connection.stub().Subscribe(contextB.get(), orlo::v1::SubscribeRequest());
    const auto cancelBoth = qScopeGuard([&] {
        contextA->TryCancel();
        contextB->TryCancel();
    });
    orlo::v1::Event event;
    // Both hellos are read before the request goes out. Otherwise B might see nothing simply
    // because it was not subscribed yet.
    QVERIFY(eventsA->Read(&event) && event.has_hello());
    QVERIFY(eventsB->Read(&event) && event.has_hello());

    auto sending = as("client-a");
    orlo::v1::RequestFileReply reply;
    auto writer = connection.stub().SendRequestFile(sending.get(), &reply);
    orlo::v1::RequestFileChunk chunk;
    chunk.mutable_header()->set_file_name("a.req");
    QVERIFY(writer->Write(chunk));
    chunk.set_data("9 1 0 x\n");
    QVERIFY(writer->Write(chunk));
    QVERIFY(writer->WritesDone());
    QVERIFY(writer->Finish().ok());
    QVERIFY(reply.answer().ok());
    // The third argument is the path of the request as the host received it. Renaming it to .REP
    // reports a failure, which is enough to make a state event for A.
    const QString reqFile = Host().calls(ORLO_CB_RECEIVED_REQ_FILE).value(0).args.value(2);
    QVERIFY(QFile::rename(reqFile, QFileInfo(reqFile).path() + "/" + QFileInfo(reqFile).completeBaseName() + ".REP"));
    // Skips what else may come before the state; a stream that breaks off ends the test through
    // the check in the loop.
    do {
        QVERIFY(eventsA->Read(&event));
    } while (!event.has_request_state());
    QCOMPARE(event.request_state().request_id(), reply.request_id());

    // What B sees next is the next event for everyone, not A's request.
    QVERIFY(Lib().notifyMachineStatus(3, "", "", "", 0));
    QVERIFY(eventsB->Read(&event));
    QVERIFY2(event.has_machine_status(), event.DebugString().c_str());
}

void TestOrloNetServer::requestWithUnsafeResultNameIsRefused()
{
    QVERIFY(startServer());
    QTemporaryDir local;
    // The last field is the name of the result. It would lead out of the answer folder, so the
    // request is refused before it is stored or shown to the host.
    QVERIFY(WriteAll(local.filePath("probe.req"), "4 1 0 5 ../../x.txt\n"));
    quint64 id = 0;
    QString expected;
    QString errInfo;
    QVERIFY(!m_client->sendRequestFile(local.filePath("probe.req"), id, expected, errInfo));
    QCOMPARE(COrloClient::lastCode(), grpc::StatusCode::INVALID_ARGUMENT);
    QVERIFY2(errInfo.startsWith("Invalid result file name"), qPrintable(errInfo));
    QCOMPARE(Host().count(ORLO_CB_RECEIVED_REQ_FILE), 0);
    QCOMPARE(FilesBelow(m_server->orloDir() + "/request"), QStringList());
    // The last argument gives the request another name than its local file has. That name is
    // checked in the same way, apart from the result name in the content.
    QVERIFY(!m_client->sendRequestFile(local.filePath("probe.req"), id, expected, errInfo, "../probe.req"));
    QCOMPARE(COrloClient::lastCode(), grpc::StatusCode::INVALID_ARGUMENT);
}

void TestOrloNetServer::killedSubscriberIsDisconnected()
{
    QVERIFY(startServer("client_linger_ms=100"));
    auto staying = m_client->subscribe(orlo::v1::SubscribeRequest(), kStreamDeadlineMs);
    orlo::v1::Event event;
    QVERIFY(staying->read(event));
    QTRY_VERIFY(!PeerOfAction("Subscribe", ORLO_CLIENT_CONNECTED).isEmpty());
    const QString stayingPeer = PeerOfAction("Subscribe", ORLO_CLIENT_CONNECTED);

    // A process of its own, because a client in this one cannot be killed. kill() leaves it no
    // time to end its call, so the server has to notice that the connection broke.
    QProcess cli;
    cli.start(QStringLiteral(ORLO_CLI), {"--server", m_server->server(), "--token-file", m_server->tokenFile(),
                                         "subscribe"});
    QVERIFY(cli.waitForStarted());
    QTRY_VERIFY(!PeerOfAction("Subscribe", ORLO_CLIENT_CONNECTED, 1).isEmpty());
    // The second subscriber in the order of the reports is the tool, since the first was seen
    // before the process was started.
    const QString killedPeer = PeerOfAction("Subscribe", ORLO_CLIENT_CONNECTED, 1);
    QVERIFY(killedPeer != stayingPeer);

    cli.kill();
    QVERIFY(cli.waitForFinished());
    QTRY_VERIFY(HasAction(killedPeer, ORLO_CLIENT_DISCONNECTED));
    // Both clients have the same address and differ in the port, so a server that mixed them up
    // would report the one that stays. The event below shows that its stream still works.
    QVERIFY(!HasAction(stayingPeer, ORLO_CLIENT_DISCONNECTED));
    QVERIFY(Lib().notifyMachineStatus(2, "", "", "", 0));
    QVERIFY(staying->read(event));
    QCOMPARE(event.machine_status().status(), 2);
}

void TestOrloNetServer::stalledSubscriberIsDropped()
{
    QVERIFY(startServer("subscriber_queue_events=16"));
    auto reader = m_server->client();
    auto healthy = reader->subscribe(orlo::v1::SubscribeRequest(), kStreamDeadlineMs);
    auto stalledClient = m_server->client();
    auto stalled = stalledClient->subscribe(orlo::v1::SubscribeRequest(), kStreamDeadlineMs);
    orlo::v1::Event event;
    QVERIFY(healthy->read(event));
    QVERIFY(stalled->read(event));

    // 400 events of 60 KiB are more than 23 MiB. A queue of 16 events and the buffers of a
    // connection do not hold that much, so the subscriber that stops reading must overflow.
    constexpr int Events = 400;
    std::mutex mutex;
    std::condition_variable readOne;
    int received = 0; // guarded by mutex
    // Reads in a thread of its own and counts under the mutex, so that the publishing loop can
    // wait for each event.
    std::thread reading([&] {
        orlo::v1::Event next;
        for (int n = 0; n < Events && healthy->read(next); ++n) {
            std::lock_guard<std::mutex> lock(mutex);
            ++received;
            readOne.notify_one();
        }
    });
    // Paced to the healthy client, which thus never falls behind; the
    // stalled one stops reading after its hello. The next event goes out as
    // soon as the last one was read, not at the next poll of a wait.
    const std::string text(60 * 1024, 'a');
    for (int i = 1; i <= Events; ++i) {
        QVERIFY(Lib().notifyMachineStatus(3, text.c_str(), "", "", i));
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is tested under the mutex before the wait as well, so a notification that
        // came earlier is not missed. For i = 5 it holds once five events were read.
        QVERIFY2(readOne.wait_for(lock, std::chrono::seconds(10), [&] { return received >= i; }),
                 qPrintable(QString::number(i)));
    }
    reading.join();
    QTRY_VERIFY(m_server->logText().contains("Dropped a subscribed client that stopped reading."));
    QString errInfo;
    // What had reached the client before the drop can still be read. The stream has to be read to
    // its end before finish() can tell how it ended.
    while (stalled->read(event)) {
    }
    stalled->finish(errInfo);
    QVERIFY(stalled->code() != grpc::StatusCode::OK);
}

// Publishes count events of 60 KiB, each once the healthy subscription has read the one before.
void PublishPaced(COrloClient::CSubscription& healthy, int count, const std::function<bool()>& done = {})
{
    // i goes out as the code of the event, counted from 0. Other readers of the same events, such
    // as readsPaced(), check the order by it.
    const std::string text(60 * 1024, 'b');
    orlo::v1::Event event;
    // done is asked before each event, so publishing stops at the first event for which it is
    // true. An empty done counts as not done, and then count alone ends the loop.
    for (int i = 0; i < count && !(done && done()); ++i) {
        QVERIFY(Lib().notifyMachineStatus(3, text.c_str(), "", "", i));
        QVERIFY(healthy.read(event));
        QCOMPARE(event.machine_status().code(), i);
    }
}

// The end of a subscription that was dropped: its code and text.
QString DropOf(COrloClient::CSubscription& subscription)
{
    orlo::v1::Event event;
    while (subscription.read(event)) {
    }
    QString errInfo;
    subscription.finish(errInfo);
    return QString::number(static_cast<int>(subscription.code())) + " " + errInfo;
}

// A subscription that reads its hello and then nothing, on a connection of its own whose
// window stays at gRPC's initial 64 KiB (no bandwidth probing): it is behind by all but about
// one event of what is published after.
class CStalledSubscription final {
public:
    explicit CStalledSubscription(const CServerFixture& server)
    {
        grpc::ChannelArguments args;
        args.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);
        // gRPC lets channels with the same target and arguments share a connection. Several
        // objects of this class would then have one window and one peer between them; a pool of
        // its own gives each a connection of its own.
        args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
        m_channel = grpc::CreateCustomChannel(server.server().toStdString(), grpc::InsecureChannelCredentials(), args);
        m_context.AddMetadata("authorization", "Bearer " + server.token().toStdString());
        m_context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(kStreamDeadlineMs));
        m_reader = orlo::v1::Orlo::NewStub(m_channel)->Subscribe(&m_context, orlo::v1::SubscribeRequest());
        orlo::v1::Event hello;
        // Waits for the hello, so that the subscription stands when the constructor returns and
        // the events published after it count as unread.
        m_reader->Read(&hello);
    }
    // A reader that has stopped does not end its stream by itself; the cancel does, before the
    // members are destroyed.
    ~CStalledSubscription() { m_context.TryCancel(); }
    // Reads on: true when the next count events are the paced ones, in order.
    bool readsPaced(int count)
    {
        orlo::v1::Event event;
        for (int i = 0; i < count; ++i) {
            // Compares with the number PublishPaced() put into the event. A lost, doubled or
            // reordered event ends it with false.
            if (!m_reader->Read(&event) || event.machine_status().code() != i)
                return false;
        }
        return true;
    }
    // Reads to the end; OK when the stream ended by itself.
    bool ended()
    {
        orlo::v1::Event event;
        while (m_reader->Read(&event)) {
        }
        return m_reader->Finish().ok();
    }

private:
    // The reader is declared last and so destroyed first, while the context and the channel it
    // uses still exist.
    std::shared_ptr<grpc::Channel> m_channel;
    grpc::ClientContext m_context;
    std::unique_ptr<grpc::ClientReader<orlo::v1::Event>> m_reader;
};

// A budget of 1 MiB for all subscribers, no bound of their own in reach.
const char* const kOneMiBBudget =
    "subscribers_bytes=1048576\nsubscriber_queue_events=100000\nsubscriber_queue_bytes=1073741824";

// A subscription that has read its hello; null when it did not come.
std::unique_ptr<COrloClient::CSubscription> HealthySubscription(COrloClient& client)
{
    auto subscription = client.subscribe(orlo::v1::SubscribeRequest(), kStreamDeadlineMs);
    orlo::v1::Event hello;
    return subscription->read(hello) ? std::move(subscription) : nullptr;
}

// Two subscribers stop reading, one after the other, with no bound of their own in reach:
// the budget of all of them drops the one furthest behind first, the healthy one never.
void TestOrloNetServer::subscribersOverTheirBudgetLoseTheFurthestBehind()
{
    QVERIFY(startServer(kOneMiBBudget));
    auto readerClient = m_server->client();
    auto healthy = HealthySubscription(*readerClient);
    QVERIFY(healthy);
    // Waiting for one report before the next subscription starts fixes the order: 0 is the healthy
    // one, 1 is old, 2 is late. The checks on the log below rely on these numbers.
    QTRY_VERIFY(!PeerOfAction("Subscribe", ORLO_CLIENT_CONNECTED, 0).isEmpty());
    CStalledSubscription old(*m_server);
    QTRY_VERIFY(!PeerOfAction("Subscribe", ORLO_CLIENT_CONNECTED, 1).isEmpty());
    // 8 events of 60 KiB are 480 KiB, less than half of the budget of 1024 KiB. Nobody is dropped
    // yet, but old is now eight events further behind than late will be.
    PublishPaced(*healthy, 8);
    CStalledSubscription late(*m_server);
    QTRY_VERIFY(!PeerOfAction("Subscribe", ORLO_CLIENT_CONNECTED, 2).isEmpty());
    const QString dropped = "Dropped the subscribed client furthest behind: subscribers hold more than their "
                            "memory budget. Peer=";
    // The 2000 events are just an upper bound; publishing stops when the log shows two drops. Once
    // old is gone its share of the budget is free again, and late has to fall behind further
    // before it is dropped in turn.
    PublishPaced(*healthy, 2000, [&] { return m_server->logText().count(dropped) >= 2; });
    const QString log = m_server->logText();
    QCOMPARE(log.count(dropped), 2);
    // The positions in the log show who was dropped first. The comma behind the peer belongs to
    // the search, as a port could otherwise match the beginning of a longer one.
    const int first = log.indexOf(dropped + PeerOfAction("Subscribe", ORLO_CLIENT_CONNECTED, 1) + ",");
    const int second = log.indexOf(dropped + PeerOfAction("Subscribe", ORLO_CLIENT_CONNECTED, 2) + ",");
    QVERIFY2(first >= 0 && second > first, qPrintable(log.right(2000)));
    QVERIFY(!old.ended());
    QVERIFY(!late.ended());
    PublishPaced(*healthy, 1);
}

// Subscribers behind on the same events share them: the budget counts each event once, so six
// of them, behind by five times the budget together, stay.
void TestOrloNetServer::subscribersBehindOnTheSameEventsCountThemOnce()
{
    QVERIFY(startServer(kOneMiBBudget));
    auto readerClient = m_server->client();
    auto healthy = HealthySubscription(*readerClient);
    QVERIFY(healthy);
    std::vector<std::unique_ptr<CStalledSubscription>> stalled;
    for (int i = 0; i < 6; ++i)
        stalled.push_back(std::make_unique<CStalledSubscription>(*m_server));
    // Index 6 is the seventh report: the healthy subscription and the six stalled ones.
    QTRY_VERIFY(!PeerOfAction("Subscribe", ORLO_CLIENT_CONNECTED, 6).isEmpty());
    // 14 events of 60 KiB stay below the 1024 KiB of the budget. Counted once for each of the six,
    // they would be 5040 KiB and lead to drops.
    PublishPaced(*healthy, 14); // 840 KiB
    // The stalled subscriptions read on now. That each still finds the 14 events in order shows
    // that none was dropped and nothing was left out for it.
    for (auto& subscription : stalled)
        QVERIFY(subscription->readsPaced(14));
    QVERIFY(!m_server->logText().contains("Dropped"));
}

void TestOrloNetServer::subscriptionsPerClientAreBounded()
{
    QVERIFY(startServer("subscriptions_per_client=3"));
    CRawClient connection(*m_server);
    std::vector<std::unique_ptr<grpc::ClientContext>> contexts;
    std::vector<std::unique_ptr<grpc::ClientReader<orlo::v1::Event>>> open;
    // Declared last, so it runs first: the streams are cancelled, then the readers go, then the
    // contexts they refer to.
    const auto cancelAll = qScopeGuard([&contexts] {
        for (auto& context : contexts)
            context->TryCancel();
    });
    orlo::v1::Event event;
    for (int i = 0; i < 3; ++i) {
        contexts.push_back(connection.context());
        open.push_back(connection.stub().Subscribe(contexts.back().get(), orlo::v1::SubscribeRequest()));
        // The hello proves that the subscription was accepted and is counted, so the next one is
        // surely the fourth.
        QVERIFY(open.back()->Read(&event) && event.has_hello());
    }
    auto context = connection.context();
    auto refused = connection.stub().Subscribe(context.get(), orlo::v1::SubscribeRequest());
    // The refusal shows as a first read that fails; the reason is in the status that Finish()
    // returns.
    QVERIFY(!refused->Read(&event));
    const grpc::Status status = refused->Finish();
    QCOMPARE(status.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
    QCOMPARE(QString::fromStdString(status.error_message()),
             QStringLiteral("This client has 3 subscriptions open already, as many as one client may"));
    // Another client is not counted with it; a closed subscription frees its place.
    auto other = m_server->client()->subscribe(orlo::v1::SubscribeRequest(), kStreamDeadlineMs);
    QVERIFY(other->read(event));
    contexts.front()->TryCancel();
    open.front()->Finish();
    // Opens one more subscription and gives it up at once, so that a successful try leaves nothing
    // open. Its result is whether the hello came.
    const auto subscribeAgain = [&] {
        auto again = connection.context();
        auto reader = connection.stub().Subscribe(again.get(), orlo::v1::SubscribeRequest());
        const bool ok = reader->Read(&event);
        again->TryCancel();
        return ok;
    };
    bool subscribed = false;
    // The place is free when the server has noticed the cancel, which may take a moment, hence the
    // repeated tries. subscribed keeps a success from being tried again.
    QTRY_VERIFY(subscribed || (subscribed = subscribeAgain()));
}

void TestOrloNetServer::overflowingSubscribersResubscribeUnderLoad()
{
    // Every round, each subscriber takes its greeting and stops reading; events are
    // published until every one of them has overflowed its queue of one event, so each is
    // dropped by construction, whatever the machine's speed. Each then reads what reached
    // it, learns why its stream ended and subscribes again, resuming after the last event
    // it saw, while the others do the same.
    constexpr int kSubscribers = 6;
    constexpr int kRounds = 3;
    const QString dropped = QStringLiteral("Dropped a subscribed client");
    QVERIFY(startServer("subscriber_queue_events=1"));
    struct CSubscriber {
        int greeted = 0;       // rounds that got their greeting
        int toldDropped = 0;   // streams the server ended
        int outOfOrder = 0;    // numbered events not after the one seen before them
    };
    // Sized before the threads start and not changed after: each thread holds a reference to its
    // element, which a growing vector would invalidate. A thread writes to its own element alone,
    // and the values are read after the join, so they need no lock.
    std::vector<CSubscriber> subscribers(kSubscribers);
    // Counts the greetings over the rounds together: 6 after the first round, 12 after the second,
    // 18 after the third.
    std::atomic<int> stalled {0};
    std::atomic<int> roundsDone {0};
    std::atomic<bool> aborted {false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kSubscribers; ++i) {
        threads.emplace_back([&, client = m_server->client(), &me = subscribers[i]] {
            std::uint64_t lastSeen = 0;
            for (int round = 0; round < kRounds && !aborted; ++round) {
                orlo::v1::SubscribeRequest request;
                // In the first round nothing has been seen and the request is a plain
                // subscription. Later ones resume after lastSeen.
                request.set_resume(lastSeen != 0);
                request.set_resume_after_seq(lastSeen);
                auto subscription = client->subscribe(request, 4 * kStreamDeadlineMs);
                orlo::v1::Event event;
                if (!subscription->read(event) || !event.has_hello())
                    return;
                ++me.greeted;
                ++stalled;
                // Here the subscriber stops reading. It waits without touching its stream until
                // the test has seen the drops of this round.
                while (roundsDone <= round && !aborted)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                while (subscription->read(event)) {
                    // The hello and a gap carry 0. They are no events of the sequence and must not
                    // move the resume point back.
                    if (event.seq() == 0)
                        continue;
                    me.outOfOrder += event.seq() <= lastSeen ? 1 : 0;
                    lastSeen = event.seq();
                }
                QString errInfo;
                subscription->finish(errInfo);
                // Ended by the server: with the resume point, or, when its write was stuck
                // in a full connection, cancelled.
                const grpc::StatusCode code = subscription->code();
                me.toldDropped += (code == grpc::StatusCode::RESOURCE_EXHAUSTED
                                   && errInfo.contains(QStringLiteral("resume after seq")))
                                          || code == grpc::StatusCode::CANCELLED
                                      ? 1
                                      : 0;
            }
        });
    }
    // Destroying a thread that has not been joined ends the whole process, so a failing check must
    // not skip the join. aborted lets the threads out of their waiting loop and keeps them from
    // starting another round.
    auto joinAll = qScopeGuard([&] {
        aborted = true;
        for (auto& thread : threads)
            thread.join();
    });
    const std::string text(60 * 1024, 'p');
    for (int round = 0; round < kRounds; ++round) {
        // Publishing starts when the subscribers of this round have their greeting; one that came
        // later might miss events and not overflow.
        QTRY_COMPARE_WITH_TIMEOUT(stalled.load(), kSubscribers * (round + 1), kStreamDeadlineMs);
        QDeadlineTimer deadline(2 * kStreamDeadlineMs);
        // Events are published in batches of 20 with a look at the log in between, until it shows
        // six more drops than after the round before. The deadline ends the loop if the drops do
        // not come, and the comparison below then fails.
        while (m_server->logText().count(dropped) < kSubscribers * (round + 1) && !deadline.hasExpired()) {
            for (int i = 0; i < 20; ++i)
                Lib().notifyMachineStatus(3, text.c_str(), "", "", round);
        }
        QCOMPARE(m_server->logText().count(dropped), kSubscribers * (round + 1));
        // Lets the subscribers of this round read on: their loop waits while roundsDone is not
        // greater than round.
        ++roundsDone;
    }
    // The last round is through and the threads end by themselves. They are joined without setting
    // aborted, and before their results are read.
    joinAll.dismiss();
    for (auto& thread : threads)
        thread.join();
    for (const CSubscriber& subscriber : subscribers) {
        QCOMPARE(subscriber.greeted, kRounds);
        QCOMPARE(subscriber.toldDropped, kRounds);
        QCOMPARE(subscriber.outOfOrder, 0);
    }

    // The server is whole: a new subscriber gets its events.
    auto subscription = m_client->subscribe(orlo::v1::SubscribeRequest(), kStreamDeadlineMs);
    orlo::v1::Event event;
    QVERIFY(subscription->read(event));
    QVERIFY(Lib().notifyMachineStatus(1, "", "", "", 0));
    QVERIFY(subscription->read(event));
    QCOMPARE(event.machine_status().status(), 1);
}

// A box that the closing HMI closes was not refused by the CNC side: the call ends
// UNAVAILABLE, as every call the stopping server cannot carry.
void TestOrloNetServer::messageOpenWhileTheServerStopsIsUnavailable()
{
    // The long grace keeps the server from giving up on the message by itself: the stop waits
    // until the test releases it.
    QVERIFY(startServer("stop_grace_ms=60000"));
    Host().holdMessages();
    // A refusal without a text is what the host answers here once it is released. The server must
    // not pass it on as the decision of an operator.
    Host().setAnswer(ORLO_CB_SEND_MSG, false, QString());
    auto asking = std::async(std::launch::async, [this] {
        int clicked = 0;
        QString input;
        QString errInfo;
        m_client->sendMessage(1, 0, 0, "Continue?", QString(), clicked, input, errInfo);
        // Code and text are taken together in the thread that made the call, directly after it, so
        // that a later call cannot change what is compared.
        return std::make_pair(COrloClient::lastCode(), errInfo);
    });
    QTRY_COMPARE(Host().count(ORLO_CB_SEND_MSG), 1);
    // This subscription serves as a signal: its end tells the test that the stop has begun, and
    // only then may the message be released.
    auto watcher = m_server->client();
    auto subscription = watcher->subscribe(orlo::v1::SubscribeRequest(), kStreamDeadlineMs);
    orlo::v1::Event event;
    QVERIFY(subscription->read(event));
    auto stopping = std::async(std::launch::async, [this] { m_server->stop(); });
    // The server closes every subscription as it begins to stop.
    while (subscription->read(event)) {
    }
    Host().releaseMessages();
    const auto [code, errInfo] = asking.get();
    QCOMPARE(int(code), int(grpc::StatusCode::UNAVAILABLE));
    QCOMPARE(errInfo, QStringLiteral("Server stopping: the message box was closed"));
    stopping.get();
}

void TestOrloNetServer::limitsAreEnforcedAsDocumented_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("size"); // values, bytes or name length
    QTest::addColumn<int>("code");
    const int ok = int(grpc::StatusCode::OK);
    const int invalid = int(grpc::StatusCode::INVALID_ARGUMENT);
    const int exhausted = int(grpc::StatusCode::RESOURCE_EXHAUSTED);
    QTest::newRow("read of 65,536 R parameters") << "read-r" << 65536 << ok;
    QTest::newRow("read of 65,537") << "read-r" << 65537 << invalid;
    QTest::newRow("write of 65,536 R parameters") << "write-r" << 65536 << ok;
    QTest::newRow("write of 65,537") << "write-r" << 65537 << invalid;
    // 600000 doubles of 8 bytes are 4800000 bytes, over the 4194304 of 4 MiB. The message is
    // turned away for its size before its count is looked at, so the code is RESOURCE_EXHAUSTED
    // and not the INVALID_ARGUMENT of 65537 values.
    QTest::newRow("a message over 4 MiB") << "write-r" << 600000 << exhausted;
    QTest::newRow("a data message of 1 MiB") << "piece" << 1024 * 1024 << ok;
    QTest::newRow("a data message over 1 MiB") << "piece" << 1024 * 1024 + 1 << exhausted;
    QTest::newRow("a file name of 255 bytes") << "name" << 255 << ok;
    QTest::newRow("a file name of 256 bytes") << "name" << 256 << invalid;
}

void TestOrloNetServer::limitsAreEnforcedAsDocumented()
{
    QFETCH(QString, call);
    QFETCH(int, size);
    QFETCH(int, code);
    QVERIFY(startServer());
    CRawClient raw(*m_server);
    QString errInfo;
    // A start value that no row expects, so a branch that failed to set the code could not pass.
    grpc::StatusCode got = grpc::StatusCode::UNKNOWN;
    const QList<double> ones = QVector<double>(size, 1.0).toList();
    if (call == "read-r") {
        QList<double> values;
        // The host needs as many values as are asked for, or the row at the limit would fail for
        // another reason than the count.
        Host().values()->readValues = ones;
        m_client->readR(0, size, values, errInfo);
        got = COrloClient::lastCode();
    } else if (call == "write-r") {
        m_client->writeR(0, ones, errInfo);
        got = COrloClient::lastCode();
    } else if (call == "piece") {
        got = raw.uploadOnePiece(std::size_t(size)).error_code();
    } else {
        // The ending takes four bytes of the length: for 255 the name is 251 letters and ".pdf".
        got = raw.call("UploadFile", std::string(std::size_t(size - 4), 'n') + ".pdf").error_code();
    }
    QCOMPARE(int(got), code);
}

// Every event fits what a client receives at gRPC's defaults; a journal too large for
// that comes without its content, to be fetched.
void TestOrloNetServer::eventsFitADefaultClient()
{
    QVERIFY(startServer());
    CRawClient raw(*m_server);
    auto ctx = raw.context();
    auto events = raw.stub().Subscribe(ctx.get(), orlo::v1::SubscribeRequest());
    orlo::v1::Event event;
    QVERIFY(events->Read(&event));
    const QString largest = m_server->journalDir() + "/Tarvex20240101120003.cna";
    const QString larger = m_server->journalDir() + "/Tarvex20240101120004.cna";
    // 4 MiB less 64 KiB still comes with its content; the 64 KiB leave room for the rest of the
    // event within the 4 MiB that gRPC accepts by default. The second journal is larger than that
    // limit by itself.
    QVERIFY(WriteAll(largest, QByteArray(4 * 1024 * 1024 - 64 * 1024, 'j')));
    QVERIFY(WriteAll(larger, QByteArray(5 * 1024 * 1024, 'j')));
    QVERIFY(Lib().notifyJournal(largest.toLocal8Bit().constData()));
    QVERIFY(Lib().notifyJournal(larger.toLocal8Bit().constData()));
    QVERIFY(events->Read(&event));
    QCOMPARE(event.journal().content().size(), std::size_t(4 * 1024 * 1024 - 64 * 1024));
    QVERIFY(!event.journal().content_omitted());
    QVERIFY(events->Read(&event));
    // Without its content the event still gives the size, so the client knows what it has to
    // fetch.
    QCOMPARE(event.journal().size(), quint64(5 * 1024 * 1024));
    QVERIFY(event.journal().content_omitted());
    QVERIFY(event.journal().content().empty());
    // The stream would go on until its deadline; the cancel ends it, so that Finish() returns now.
    ctx->TryCancel();
    events->Finish();
}

void TestOrloNetServer::stopEndsStreamsAndServerRestarts()
{
    QVERIFY(startServer());
    auto subscription = m_client->subscribe(orlo::v1::SubscribeRequest(), kStreamDeadlineMs);
    orlo::v1::Event event;
    QVERIFY(subscription->read(event));
    // Reads in a thread of its own, so that the stream is being waited on when the server stops.
    auto ended = std::async(std::launch::async, [&] {
        orlo::v1::Event next;
        while (subscription->read(next)) {
        }
        QString errInfo;
        subscription->finish(errInfo);
        return subscription->code();
    });
    m_server->stop();
    QVERIFY(ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    // DEADLINE_EXCEEDED would mean that the stream ran out by itself and the stop did not end it.
    QVERIFY(ended.get() != grpc::StatusCode::DEADLINE_EXCEEDED);
    QVERIFY(!Lib().notifyMachineStatus(1, "", "", "", 0));

    // Two rounds of start, use, release and create, so that the second one runs on what the first
    // left behind. After release() there is no instance, and starting a server has to fail until
    // create() has made a new one.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(m_server->start());
        QString errInfo;
        auto client = m_server->client();
        QVERIFY2(client->ping(errInfo), qPrintable(errInfo));
        QVERIFY(Lib().notifyMachineStatus(1, "", "", "", 0));
        m_server->release();
        QVERIFY(!Lib().startServer("127.0.0.1", m_server->port()));
        QVERIFY(m_server->create());
    }
}

void TestOrloNetServer::stopWhileHostHoldsARequest_data()
{
    QTest::addColumn<int>("callback");
    // A message box waits on the library's own lane, a program selection on a worker.
    QTest::newRow("message box") << int(ORLO_CB_SEND_MSG);
    QTest::newRow("program selection") << int(ORLO_CB_SELECT_PROGRAM);
}

void TestOrloNetServer::stopWhileHostHoldsARequest()
{
    QFETCH(int, callback);
    // The plug-in stops the server from the thread its callbacks wait for:
    // stopping must not wait for them without end.
    QVERIFY(startServer("stop_grace_ms=100"));
    Host().hold(callback);
    // If a check fails while the host still holds the call, this lets it go, so that the futures
    // declared below can end.
    const auto release = qScopeGuard([] { Host().releaseMessages(); });
    auto asking = std::async(std::launch::async, [this, callback] {
        QString errInfo;
        if (callback == ORLO_CB_SELECT_PROGRAM) {
            m_client->selectProgram("GAUGE.MPF", errInfo);
        } else {
            int clicked = 0;
            QString input;
            m_client->sendMessage(7, 0, 0, "Stop?", QString(), clicked, input, errInfo);
        }
        return COrloClient::lastCode();
    });
    // The request has to be with the host before the stop begins; one that had not got there would
    // not keep the server waiting.
    QTRY_COMPARE(Host().count(callback), 1);
    auto stopping = std::async(std::launch::async, [this] { m_server->stop(); });
    // The grace is 100 ms; the 10 s are room for a slow machine. The host is still holding its
    // callback at this point, so the stop has ended without it.
    QVERIFY(stopping.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    QVERIFY(asking.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    QVERIFY(asking.get() != grpc::StatusCode::OK);
    QVERIFY(m_server->logText().contains("Stopped while requests were still with the host"));
    // The late answer goes nowhere; the next run serves as usual.
    Host().releaseMessages();
    QVERIFY(m_server->start());
    // Set for the read that follows: it shows that the restarted server passes calls to the host
    // and is not disturbed by the answer that came too late.
    Host().values()->readValues = {1};
    QList<double> values;
    QString errInfo;
    QVERIFY(m_server->client()->readR(0, 1, values, errInfo));
}

void TestOrloNetServer::wildcardAddressListensOnItsFamily_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("ipv6");
    QTest::newRow("every IPv4 address") << QStringLiteral("0.0.0.0") << false;
    QTest::newRow("default address") << QString() << false;
    QTest::newRow("both families") << QStringLiteral("::") << true;
}

void TestOrloNetServer::wildcardAddressListensOnItsFamily()
{
    QFETCH(QString, address);
    QFETCH(bool, ipv6);
    QTcpServer probe;
    // Finds out whether this machine has IPv6 at all. Without it a failed connection below would
    // say nothing about the server.
    if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
        QSKIP("No IPv6 loopback here");
    probe.close();
    m_server = std::make_unique<CServerFixture>();
    QVERIFY(m_server->create());
    QVERIFY(m_server->start(address));
    QString errInfo;
    QVERIFY2(m_server->client()->ping(errInfo), qPrintable(errInfo));
    // The client comes over IPv4 in each row. Where the server listens on both families the peer
    // still has to be named in the IPv4 form and not as an IPv6 address that wraps it.
    QTRY_VERIFY(kLoopbackPeer.match(PeerOfAction("Ping", ORLO_CLIENT_CONNECTED)).hasMatch());

    QTcpSocket overIpv6;
    overIpv6.connectToHost(QHostAddress::LocalHostIPv6, m_server->port());
    // The connection has to work exactly when both families were asked for: a server on the IPv4
    // addresses must not be reachable over IPv6.
    QCOMPARE(overIpv6.waitForConnected(5000), ipv6);
}

void TestOrloNetServer::startFails_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("portTaken");
    QTest::newRow("port in use") << QStringLiteral("127.0.0.1") << true;
    // The port is held on the loopback address alone, which is enough to make a server on the IPv4
    // wildcard fail.
    QTest::newRow("port in use on every IPv4 address") << QStringLiteral("0.0.0.0") << true;
    QTest::newRow("invalid address") << QStringLiteral("300.1.2.3") << false;
    QTest::newRow("not an address") << QStringLiteral("no such host!") << false;
}

void TestOrloNetServer::startFails()
{
    QFETCH(QString, address);
    QFETCH(bool, portTaken);
    m_server = std::make_unique<CServerFixture>();
    QVERIFY(m_server->create());
    // Declared outside the branch, so that the port stays taken until the test ends.
    QTcpServer holder;
    if (portTaken)
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    const quint16 port = portTaken ? holder.serverPort() : CServerFixture::freePort();
    // Calls the library directly, because the address and the port of the row have to reach it as
    // they are.
    QVERIFY(!Lib().startServer(address.toLocal8Bit().constData(), port));
    QVERIFY(m_server->logText().contains("Cannot start server."));
    // The instance stays usable.
    QVERIFY(m_server->start());
}

QTEST_GUILESS_MAIN(TestOrloNetServer)
#include "tst_orlonetserver.moc"
