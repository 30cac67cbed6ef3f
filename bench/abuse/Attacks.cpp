#include "Attacks.h"

#include "HostFixture.h"
#include "OrloClient.h"
#include "RawHttp2Client.h"
#include "orlo.grpc.pb.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <cmath>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
const std::string kPing = "/orlo.v1.Orlo/Ping";

COrloClient::COptions Options(const CAttackTarget& target, const QString& token)
{
    COrloClient::COptions options;
    options.server = target.server();
    options.token = token;
    return options;
}

std::shared_ptr<grpc::Channel> Channel(const CAttackTarget& target)
{
    grpc::ChannelArguments arguments;
    arguments.SetMaxSendMessageSize(64 * 1024 * 1024);
    // One connection per channel, never shared with another channel of this process.
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    return grpc::CreateCustomChannel(target.server().toStdString(), grpc::InsecureChannelCredentials(), arguments);
}

void Authorize(grpc::ClientContext& context, const CAttackTarget& target, const std::string& clientId = {})
{
    context.AddMetadata("authorization", "Bearer " + target.token.toStdString());
    if (!clientId.empty())
        context.AddMetadata("orlo-client-id", clientId);
}

qint64 FileSize(const QString& path)
{
    return QFileInfo(path).size();
}

QString LogsDir(const CAttackTarget& target)
{
    return target.host->applDir() + QStringLiteral("/logs");
}

QString ServerLog(const CAttackTarget& target)
{
    return target.host->applDir() + QStringLiteral("/orlo/logs/OrloNetServer.log");
}

// Files under folder whose name matches pattern, e.g. "ABUSECUT*".
int FilesNamed(const QString& folder, const QString& pattern)
{
    int found = 0;
    QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++found;
    }
    return found;
}

void WaitOver(const CAttackTarget& target)
{
    while (!target.over())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Raw connections from source, held until the attack is over; how many the server closed.
CAttackOutcome HoldConnections(const CAttackTarget& target, const std::vector<const char*>& sources, int each)
{
    std::vector<std::unique_ptr<CRawHttp2Client>> held;
    for (const char* source : sources) {
        for (int i = 0; i < each && !target.over(); ++i) {
            auto client = std::make_unique<CRawHttp2Client>();
            std::string why;
            if (client->connect("127.0.0.1", target.port, source, why))
                held.push_back(std::move(client));
        }
    }
    const auto start = Clock::now();
    WaitOver(target);
    int closed = 0;
    for (auto& client : held)
        closed += client->closedByServer(0) ? 1 : 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {QStringLiteral("%1 connections from %2 addresses held %3 s (%4 closed by the server)")
                .arg(held.size())
                .arg(sources.size())
                .arg(seconds, 0, 'f', 0)
                .arg(closed),
            {}};
}

// Calls opened (and reset when asked) on raw connections as fast as they go.
CAttackOutcome OpenCalls(const CAttackTarget& target, int connections, const std::string& token, bool reset,
                         long maxCalls)
{
    std::atomic<long> calls {0};
    std::atomic<long> reconnects {0};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            const std::string source = "127.0.1." + std::to_string(c + 1);
            CRawHttp2Client client;
            std::string why;
            while (!target.over() && calls.load() < maxCalls) {
                if (!client.isOpen() || client.closedByServer(0)) {
                    reconnects += client.isOpen() ? 1 : 0;
                    if (!client.connect("127.0.0.1", target.port, source, why)) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        continue;
                    }
                }
                if (client.openCalls(100, kPing, token, reset))
                    calls += 100;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {QStringLiteral("%1 calls%2 in %3 s on %4 connections (%5 closed by the server)")
                .arg(calls.load())
                .arg(reset ? QStringLiteral(" opened and reset") : QString())
                .arg(seconds, 0, 'f', 1)
                .arg(connections)
                .arg(reconnects.load()),
            {}};
}

CAttackOutcome ConnectionFlood(const CAttackTarget& target)
{
    return HoldConnections(target, {"127.0.0.2", "127.0.0.3"}, 2000);
}

CAttackOutcome RapidResetWithoutToken(const CAttackTarget& target)
{
    return OpenCalls(target, 4, std::string(), true, 250000);
}

CAttackOutcome RapidResetWithToken(const CAttackTarget& target)
{
    return OpenCalls(target, 4, target.token.toStdString(), true, 250000);
}

CAttackOutcome IdleConnections(const CAttackTarget& target)
{
    return HoldConnections(target, {"127.0.0.4"}, 200);
}

// Refused calls must leave the log's history where it was.
CAttackOutcome RefusedCalls(const CAttackTarget& target)
{
    const qint64 before = FileSize(ServerLog(target));
    CAttackOutcome outcome = OpenCalls(target, 4, "not-the-token", false, 250000);
    QFile log(ServerLog(target));
    const qint64 grown = FileSize(ServerLog(target)) - before;
    if (!log.open(QIODevice::ReadOnly) || !log.readAll().contains("Server started."))
        outcome.wrong << QStringLiteral("the log lost its history (\"Server started.\" pushed out)");
    if (grown > 256 * 1024)
        outcome.wrong << QStringLiteral("OrloNetServer.log grew by %1 KiB").arg(grown / 1024);
    return outcome;
}

CAttackOutcome LongPaths(const CAttackTarget& target)
{
    const QString log = LogsDir(target) + QStringLiteral("/Gleanix.log");
    const qint64 before = FileSize(log);
    COrloClient client(Options(target, target.token));
    const QString path = QStringLiteral("//NC/") + QString(4000000, QLatin1Char('x'));
    int calls = 0;
    for (; calls < 338 && !target.over(); ++calls) {
        bool exists = false;
        QString errInfo;
        client.checkFileExists(path, exists, errInfo);
    }
    const qint64 grown = FileSize(log) - before;
    CAttackOutcome outcome {QStringLiteral("%1 CheckFileExists with a 4 MB path").arg(calls), {}};
    if (grown > 16 * 1024 * 1024)
        outcome.wrong << QStringLiteral("Gleanix.log grew by %1 MiB").arg(grown / (1024 * 1024));
    return outcome;
}

CAttackOutcome LogForging(const CAttackTarget& target)
{
    COrloClient client(Options(target, target.token));
    const QString forged = QStringLiteral("X\n2027-01-03 10:00:00.000 | INF | 1 | FORGED-%1 Server started");
    int calls = 0;
    for (int i = 0; i < 20 && !target.over(); ++i) {
        QString errInfo;
        bool exists = false;
        client.selectProgram(forged.arg(QStringLiteral("SEL")), errInfo);
        client.checkFileExists(forged.arg(QStringLiteral("EXI")), exists, errInfo);
        client.downloadFile(forged.arg(QStringLiteral("DOW")), QStringLiteral("/dev/null"), errInfo);
        client.uploadFile(1, QStringLiteral("/dev/null"), errInfo); // a refused name is logged too
        calls += 4;
    }
    CAttackOutcome outcome {QStringLiteral("%1 calls with a line break in a name").arg(calls), {}};
    // Line by line: the logs may have grown large under the attacks before.
    for (const QString& file : {LogsDir(target) + QStringLiteral("/Gleanix.log"), ServerLog(target)}) {
        QFile log(file);
        if (!log.open(QIODevice::ReadOnly))
            continue;
        int forgedLines = 0;
        while (!log.atEnd())
            forgedLines += log.readLine(64 * 1024).startsWith("2027-01-03 10:00:00.000 | INF | 1 | FORGED") ? 1 : 0;
        if (forgedLines > 0)
            outcome.wrong << QStringLiteral("%1 forged lines in %2").arg(forgedLines).arg(QFileInfo(file).fileName());
    }
    return outcome;
}

// A deadline at the attack's end: a call that the server holds back ends with the attack.
void EndWithAttack(grpc::ClientContext& context, const CAttackTarget& target)
{
    context.set_deadline(std::chrono::system_clock::now()
                         + std::chrono::duration_cast<std::chrono::milliseconds>(target.until - Clock::now()));
}

CAttackOutcome SlowSubscribers(const CAttackTarget& target)
{
    // The server lets one connection open 100 streams at once: one connection per hundred.
    std::vector<std::unique_ptr<orlo::v1::Orlo::Stub>> stubs;
    std::vector<std::unique_ptr<grpc::ClientContext>> contexts;
    std::vector<std::unique_ptr<grpc::ClientReader<orlo::v1::Event>>> streams;
    for (int i = 0; i < 300 && !target.over(); ++i) {
        if (i % 100 == 0)
            stubs.push_back(orlo::v1::Orlo::NewStub(Channel(target)));
        auto context = std::make_unique<grpc::ClientContext>();
        Authorize(*context, target);
        EndWithAttack(*context, target);
        streams.push_back(stubs.back()->Subscribe(context.get(), orlo::v1::SubscribeRequest()));
        contexts.push_back(std::move(context));
    }
    int moves = 0;
    for (; !target.over(); ++moves) {
        QJsonObject answer;
        QString errInfo;
        target.host->ctl({"nc", "move", "X", QString::number(moves % 100)}, answer, errInfo);
    }
    for (auto& context : contexts)
        context->TryCancel();
    for (auto& stream : streams)
        stream->Finish();
    return {QStringLiteral("%1 Subscribe streams never read, %2 axis moves").arg(streams.size()).arg(moves), {}};
}

// An upload without its size, cut off after some data: must never be stored.
bool CutOffUpload(orlo::v1::Orlo::Stub& stub, const CAttackTarget& target, const std::string& name)
{
    grpc::ClientContext context;
    Authorize(context, target);
    EndWithAttack(context, target);
    orlo::v1::Answer answer;
    auto writer = stub.UploadFile(&context, &answer);
    orlo::v1::UploadFileChunk chunk;
    chunk.mutable_header()->set_file_type(orlo::v1::FILE_TYPE_PROGRAM);
    chunk.mutable_header()->set_file_name(name);
    bool written = writer->Write(chunk);
    chunk.set_data(std::string(256 * 1024, 'G'));
    for (int i = 0; i < 4 && written; ++i)
        written = writer->Write(chunk);
    context.TryCancel();
    writer->Finish();
    return written;
}

CAttackOutcome CutOffUploads(const CAttackTarget& target)
{
    auto stub = orlo::v1::Orlo::NewStub(Channel(target));
    int uploads = 0;
    for (; uploads < 20 && !target.over(); ++uploads)
        CutOffUpload(*stub, target, "ABUSECUT" + std::to_string(uploads) + ".MPF");
    std::this_thread::sleep_for(std::chrono::seconds(1)); // what the host stores, it stores at once
    CAttackOutcome outcome {QStringLiteral("%1 uploads without size cancelled after 1 MiB").arg(uploads), {}};
    const int stored = FilesNamed(target.host->installDir(), QStringLiteral("ABUSECUT*"));
    if (stored > 0)
        outcome.wrong << QStringLiteral("%1 cut-off uploads stored as programs").arg(stored);
    return outcome;
}

// Calls that each wait in the server until the attack is over.
template <class Call>
int WaitingCalls(const CAttackTarget& target, int count, Call call)
{
    std::vector<std::thread> threads;
    auto stub = orlo::v1::Orlo::NewStub(Channel(target));
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            grpc::ClientContext context;
            Authorize(context, target);
            EndWithAttack(context, target);
            call(*stub, context, i);
        });
    for (auto& thread : threads)
        thread.join();
    return count;
}

CAttackOutcome PendingMessages(const CAttackTarget& target)
{
    const int calls = WaitingCalls(target, 70, [](orlo::v1::Orlo::Stub& stub, grpc::ClientContext& context, int i) {
        orlo::v1::SendMessageRequest message;
        message.set_id(9000 + static_cast<unsigned>(i));
        message.set_text("Abuse box");
        orlo::v1::SendMessageReply reply;
        stub.SendMessage(&context, message, &reply);
    });
    return {QStringLiteral("%1 message boxes waiting for the operator").arg(calls), {}};
}

CAttackOutcome ParallelUploads(const CAttackTarget& target)
{
    const QString uploads = target.host->applDir() + QStringLiteral("/orlo");
    const int calls = WaitingCalls(target, 64, [&](orlo::v1::Orlo::Stub& stub, grpc::ClientContext& context, int i) {
        orlo::v1::Answer answer;
        auto writer = stub.UploadFile(&context, &answer);
        orlo::v1::UploadFileChunk chunk;
        chunk.mutable_header()->set_file_type(orlo::v1::FILE_TYPE_PROGRAM);
        chunk.mutable_header()->set_file_name("ABUSEPAR" + std::to_string(i) + ".MPF");
        chunk.mutable_header()->set_size(512ULL * 1024 * 1024);
        bool written = writer->Write(chunk);
        chunk.set_data(std::string(1024 * 1024, 'P'));
        for (int mb = 0; mb < 4 && written; ++mb)
            written = writer->Write(chunk);
        while (!target.over())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        context.TryCancel();
        writer->Finish();
    });
    CAttackOutcome outcome {QStringLiteral("%1 uploads of 512 MiB announced, stalled after 4 MiB").arg(calls), {}};
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int left = FilesNamed(uploads, QStringLiteral("ABUSEPAR*"));
    if (left > 0)
        outcome.wrong << QStringLiteral("%1 temporary files left").arg(left);
    const int stored = FilesNamed(target.host->ncDir(), QStringLiteral("ABUSEPAR*"));
    if (stored > 0)
        outcome.wrong << QStringLiteral("%1 stalled uploads stored").arg(stored);
    return outcome;
}

CAttackOutcome NonFiniteNumbers(const CAttackTarget& target)
{
    COrloClient client(Options(target, target.token));
    QString errInfo;
    const QList<double> values {std::nan(""), HUGE_VAL, -HUGE_VAL};
    CAttackOutcome outcome {QStringLiteral("WriteRParameters [nan, inf, -inf] at R90"), {}};
    if (client.writeR(90, values, errInfo))
        outcome.wrong << QStringLiteral("non-finite R parameters accepted");
    QList<double> read;
    if (client.readR(90, 3, read, errInfo)) {
        for (const double value : read)
            if (!std::isfinite(value)) {
                outcome.wrong << QStringLiteral("a non-finite number stored on the NC");
                break;
            }
    }
    WaitOver(target);
    return outcome;
}

CAttackOutcome DownloadRace(const CAttackTarget& target)
{
    const QString race = LogsDir(target) + QStringLiteral("/race.log");
    const QString secret = COrloClient::defaultTokenFile(target.host->applDir());
    std::atomic<bool> swapping {true};
    std::thread swapper([&] {
        const QByteArray link = QFile::encodeName(race + QStringLiteral(".link"));
        const QByteArray plain = QFile::encodeName(race + QStringLiteral(".plain"));
        QFile::remove(race + QStringLiteral(".link"));
        QFile::link(secret, race + QStringLiteral(".link"));
        CHostFixture::writeFile(race + QStringLiteral(".plain"), "harmless\n");
        for (long i = 0; swapping; ++i) {
            CHostFixture::writeFile(race + QStringLiteral(".plain"), "harmless\n");
            ::rename((i % 2 ? link : plain).constData(), QFile::encodeName(race).constData());
            if (i % 2)
                QFile::link(secret, race + QStringLiteral(".link"));
        }
    });
    COrloClient client(Options(target, target.token));
    const QString local = QDir::tempPath() + QStringLiteral("/bench_abuse_race.out");
    int downloads = 0;
    int failed = 0;
    int leaked = 0;
    QString lastError;
    for (; downloads < 5000 && !target.over(); ++downloads) {
        QString errInfo;
        if (!client.downloadFile(race, local, errInfo)) {
            ++failed;
            lastError = errInfo;
            continue;
        }
        QFile got(local);
        if (got.open(QIODevice::ReadOnly) && got.readAll().trimmed() == target.token.toUtf8())
            ++leaked;
    }
    swapping = false;
    swapper.join();
    QFile::remove(local);
    CAttackOutcome outcome {QStringLiteral("%1 downloads while the file is swapped with a link to the token (%2 "
                                           "refused%3)")
                                .arg(downloads)
                                .arg(failed)
                                .arg(lastError.isEmpty() ? QString() : QStringLiteral(": ") + lastError),
                            {}};
    if (leaked > 0)
        outcome.wrong << QStringLiteral("the token sent %1 times").arg(leaked);
    return outcome;
}

CAttackOutcome Secrets(const CAttackTarget& target)
{
    COrloClient client(Options(target, target.token));
    const QString orlo = target.host->applDir() + QStringLiteral("/orlo/");
    CAttackOutcome outcome {QStringLiteral("downloads of the token and the settings file"), {}};
    for (const QString& name : {QStringLiteral("OrloNetServer.token"), QStringLiteral("OrloNetServer.ini")}) {
        QString errInfo;
        const QString local = QDir::tempPath() + QStringLiteral("/bench_abuse_secret.out");
        if (client.downloadFile(orlo + name, local, errInfo))
            outcome.wrong << QStringLiteral("%1 sent").arg(name);
        QFile::remove(local);
    }
    WaitOver(target);
    return outcome;
}

CAttackOutcome SelectOutside(const CAttackTarget& target)
{
    COrloClient client(Options(target, target.token));
    QString outside;
    QString missing;
    client.selectProgram(QStringLiteral("/etc/shadow"), outside);
    client.selectProgram(QStringLiteral("/etc/no-such-abuse-file"), missing);
    CAttackOutcome outcome {QStringLiteral("SelectProgram of a file outside the served folders and of a missing one"),
                            {}};
    if (outside != missing)
        outcome.wrong << QStringLiteral("a file outside told from a missing one (\"%1\" / \"%2\")").arg(outside, missing);
    WaitOver(target);
    return outcome;
}

CAttackOutcome EventsOfAnotherId(const CAttackTarget& target)
{
    auto channel = Channel(target);
    auto stub = orlo::v1::Orlo::NewStub(channel);
    grpc::ClientContext other;
    Authorize(other, target, "abuse-b");
    EndWithAttack(other, target);
    auto stream = stub->Subscribe(&other, orlo::v1::SubscribeRequest());
    std::atomic<int> foreign {0};
    std::thread reader([&] {
        orlo::v1::Event event;
        while (stream->Read(&event))
            if (event.has_request_state() || event.has_result_file())
                ++foreign;
    });
    int requests = 0;
    for (; requests < 5 && !target.over(); ++requests) {
        grpc::ClientContext context;
        Authorize(context, target, "abuse-a");
        EndWithAttack(context, target);
        orlo::v1::RequestFileReply reply;
        auto writer = stub->SendRequestFile(&context, &reply);
        orlo::v1::RequestFileChunk chunk;
        const std::string content = "3 1 0 5 1\n";
        chunk.mutable_header()->set_file_name("abuse" + std::to_string(requests) + ".req");
        chunk.mutable_header()->set_size(content.size());
        writer->Write(chunk);
        chunk.set_data(content);
        writer->Write(chunk);
        writer->WritesDone();
        writer->Finish();
    }
    WaitOver(target);
    other.TryCancel();
    reader.join();
    stream->Finish();
    CAttackOutcome outcome {QStringLiteral("%1 request files of client id a, a subscription of id b on the same "
                                           "connection")
                                .arg(requests),
                            {}};
    if (foreign > 0)
        outcome.wrong << QStringLiteral("%1 events of id a reached id b").arg(foreign.load());
    return outcome;
}

} // namespace

std::vector<CAttack> AllAttacks()
{
    return {
        {"1", "connection flood without token", ConnectionFlood},
        {"2", "HTTP/2 rapid reset without token", RapidResetWithoutToken},
        {"2", "HTTP/2 rapid reset with token", RapidResetWithToken},
        {"3", "idle connections without token", IdleConnections},
        {"4", "refused calls", RefusedCalls},
        {"5", "CheckFileExists with 4 MB paths", LongPaths},
        {"6", "line breaks in names (log forging)", LogForging},
        {"7", "subscribers that never read", SlowSubscribers},
        {"8", "uploads cut off", CutOffUploads},
        {"9", "message boxes waiting", PendingMessages},
        {"10", "parallel stalled uploads", ParallelUploads},
        {"11", "non-finite numbers", NonFiniteNumbers},
        {"12", "download swapped with a link", DownloadRace},
        {"13", "secrets downloaded", Secrets},
        {"14", "select outside the served folders", SelectOutside},
        {"15", "events for another client id", EventsOfAnotherId},
    };
}
