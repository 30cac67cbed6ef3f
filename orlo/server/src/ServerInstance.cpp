#include "ServerInstance.h"

#include "OrloNetServer.h"
#include "TcpListener.h"
#include "OrloService.h"
#include "ServerUtil.h"

#include <grpc/grpc.h>
#include <grpcpp/resource_quota.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <sys/stat.h>

namespace orlo {

namespace {

// Journal and log files travel inside one event.
constexpr int kMaxSendMessageBytes = 96 * 1024 * 1024;
// A log file travels inside its event, which a client at gRPC's defaults must be able to take.
constexpr std::uint64_t kMaxLogFileBytes = kEventContentBytes;
// Calls still open when stopping are cancelled after this.
constexpr auto kShutdownDeadline = std::chrono::milliseconds(200);

// Activity (connections, refused and cancelled calls) after which freed memory
// goes back to the system: once a second while it lasts, and after it.
constexpr std::size_t kBurstActivity = 1000;
constexpr int kTrimTicks = 10;
constexpr int kTrimsAfterBurst = 3;
// And once more when the connections have been quiet this many seconds since.
constexpr int kQuietSecondsBeforeTrim = 5;

bool IsIpv4Wildcard(const std::string& address)
{
    return address.empty() || address == "0.0.0.0";
}

std::string ListenTarget(const std::string& address, unsigned short port)
{
    const std::string host = IsIpv4Wildcard(address) ? "0.0.0.0" : address;
    const bool bareIpv6 = host.find(':') != std::string::npos && host.front() != '[';
    return (bareIpv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

} // namespace

CServerInstance::CServerInstance(std::shared_ptr<CServerEnv> env)
    : m_env(std::move(env))
{
}

CServerInstance::~CServerInstance()
{
    stop();
}

bool CServerInstance::start(const std::string& address, unsigned short port)
{
    std::lock_guard<std::mutex> lifecycle(m_lifecycle);
    if (m_server) {
        m_env->log().warning("StartServer while running: the running server is stopped first.");
        stopLocked();
    }
    const CServerSettings& settings = m_env->settings();
    std::shared_ptr<grpc::ServerCredentials> credentials = grpc::InsecureServerCredentials();
    if (settings.tlsEnabled()) {
        grpc::SslServerCredentialsOptions::PemKeyCertPair pair;
        std::string errInfo;
        if (!ReadWholeFile(settings.tlsKeyFile(), 1024 * 1024, pair.private_key, errInfo)
            || !ReadWholeFile(settings.tlsCertFile(), 1024 * 1024, pair.cert_chain, errInfo)) {
            m_env->log().error("Cannot start server: TLS files unreadable. ErrInfo=" + errInfo);
            return false;
        }
        grpc::SslServerCredentialsOptions options;
        options.pem_key_cert_pairs.push_back(pair);
        credentials = grpc::SslServerCredentials(options);
    }

    // Requests of megabytes (a long path, a large write) would otherwise move the allocator's
    // threshold up to their size, and every one after them stays in the heap, out of reach
    // of trimming, at the peak of the burst.
    if (settings.allocatorMmapThresholdBytes() > 0)
        mallopt(M_MMAP_THRESHOLD, static_cast<int>(settings.allocatorMmapThresholdBytes()));
    const std::string target = ListenTarget(address, port);
    auto core = std::make_shared<CServerCore>(m_env);
    grpc::ServerBuilder builder;
    auto service = std::make_unique<COrloService>(core, builder);
    // Every connection comes through the listener, which takes them on after a descriptor
    // error and lets the connection guard keep the limits.
    auto listener = std::make_unique<CTcpListener>(builder, credentials, core->guard(), core->refusals());
    std::string bindError = "address invalid or port in use";
    const bool bound = listener->bind(address, port, bindError);
    const int boundPort = listener->port();
    builder.RegisterService(service.get());
    // HTTP/2 rapid reset: the streams one connection may hold at once, and the memory
    // gRPC may take for connections and calls before it holds back; the guard closes a
    // connection whose calls are cancelled faster than any client needs.
    builder.AddChannelArgument(GRPC_ARG_MAX_CONCURRENT_STREAMS, settings.maxStreamsPerConnection());
    grpc::ResourceQuota quota("OrloNetServer");
    quota.Resize(settings.memoryQuotaBytes());
    builder.SetResourceQuota(quota);
    // A TLS handshake gets no more time than a connection without the token.
    builder.AddChannelArgument(GRPC_ARG_SERVER_HANDSHAKE_TIMEOUT_MS, settings.unauthenticatedCloseMs());
    // Another server on the same port must make this start fail, not share it.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIME_MS, settings.keepaliveTimeMs());
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, settings.keepaliveTimeoutMs());
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 5000);
    builder.SetMaxSendMessageSize(kMaxSendMessageBytes);
    m_env->callbacks().openCalls();
    std::unique_ptr<grpc::Server> server = bound ? builder.BuildAndStart() : nullptr;
    if (!server || boundPort == 0) {
        m_env->log().error("Cannot start server. Address=" + target + ", ErrInfo=" + bindError);
        if (server)
            server->Shutdown();
        service->streams().stop();
        core->beginStop();
        core->finishStop();
        return false;
    }
    CConnectionGuard* guard = &core->guard();
    CRefusalLog* refusals = &core->refusals();
    listener->start([guard, refusals, burst = std::size_t(0), ticks = 0, after = 0, quiet = 0,
                     untrimmed = false]() mutable {
        guard->sweep();
        refusals->flush();
        // What a burst of connections and calls freed stays with the allocator's
        // arenas otherwise (no leak: it is free, but not given back), and the
        // process keeps its peak size.
        // gRPC frees a closed connection's memory a little later: the seconds after a
        // burst give back too.
        burst += guard->takeActivity();
        if (++ticks >= kTrimTicks) {
            after = burst >= kBurstActivity ? kTrimsAfterBurst : after;
            quiet = burst == 0 ? quiet + 1 : 0;
            untrimmed = untrimmed || burst > 0;
            if (after > 0 || (untrimmed && quiet >= kQuietSecondsBeforeTrim)) {
                malloc_trim(0);
                after = std::max(after - 1, 0);
                untrimmed = after > 0;
            }
            burst = 0;
            ticks = 0;
        }
    });
    service->streams().start();
    m_listener = std::move(listener);
    m_server = std::move(server);
    m_service = std::move(service);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_core = core;
    }
    m_env->log().info("Server started. Address=" + target + ", Tls=" + (settings.tlsEnabled() ? "1" : "0"));
    return true;
}

void CServerInstance::stop()
{
    std::lock_guard<std::mutex> lifecycle(m_lifecycle);
    stopLocked();
}

void CServerInstance::stopLocked()
{
    if (!m_server)
        return;
    std::shared_ptr<CServerCore> core;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        core = m_core;
    }
    if (m_listener)
        m_listener->stop();
    core->beginStop();
    m_server->Shutdown(std::chrono::system_clock::now() + kShutdownDeadline);
    m_server->Wait();
    // Every stream has posted its finish once the server's Shutdown has cancelled them: only
    // then may their queue shut down.
    m_service->streams().stop();
    core->finishStop();
    // Late threads of ours find the host's callbacks closed: the host may unload them once
    // this returns.
    if (!m_env->callbacks().closeCalls(m_env->settings().stopGraceMs()))
        m_env->log().warning("Stopped while the host still holds callbacks; it must let them return "
                             "before it unloads.");
    m_server.reset();
    m_service.reset();
    m_listener.reset();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_core.reset();
    }
    m_env->log().info("Server stopped.");
}

// The returned share keeps the core in memory for the caller, even if stopping begins right
// afterwards. During a stop m_core is still set, so the stopping() test is what turns
// notifications away.
std::shared_ptr<CServerCore> CServerInstance::runningCore() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_core && !m_core->stopping() ? m_core : nullptr;
}

// True means that the server was running, not that a client got the event; with no subscriber the
// result is still true.
bool CServerInstance::publishToAll(const std::shared_ptr<COutEvent>& event)
{
    const auto core = runningCore();
    if (!core)
        return false;
    core->hub().publish(event);
    return true;
}

// Host text passes through ValidUtf8 because protobuf string fields are meant to hold UTF-8.
bool CServerInstance::notifyMachineStatus(int status, const std::string& alarmText, const std::string& text2,
                                          const std::string& text3, int code)
{
    auto event = std::make_shared<COutEvent>();
    orlo::v1::MachineStatus* machine = event->message.mutable_machine_status();
    machine->set_status(status);
    machine->set_alarm_text(ValidUtf8(alarmText));
    machine->set_text2(ValidUtf8(text2));
    machine->set_text3(ValidUtf8(text3));
    machine->set_code(code);
    return publishToAll(event);
}

bool CServerInstance::notifyProgramStatus(int state, int isAutoMode, const std::string& programName,
                                          const std::string& message)
{
    auto event = std::make_shared<COutEvent>();
    orlo::v1::ProgramStatus* program = event->message.mutable_program_status();
    program->set_state(state);
    program->set_is_auto_mode(isAutoMode);
    program->set_program_name(ValidUtf8(programName));
    program->set_message(ValidUtf8(message));
    return publishToAll(event);
}

bool CServerInstance::notifyAxisPos(const std::vector<std::pair<std::string, double>>& axes)
{
    auto event = std::make_shared<COutEvent>();
    orlo::v1::AxisPositions* positions = event->message.mutable_axis_positions();
    for (const auto& [name, position] : axes) {
        orlo::v1::AxisPosition* axis = positions->add_axes();
        axis->set_name(ValidUtf8(name));
        axis->set_position(position);
    }
    return publishToAll(event);
}

// Unlike publishToAll(), this returns true only if the hub had at least one client for the event.
// A missing file, a failed read and an empty list of subscribers all give false.
bool CServerInstance::notifyJournal(const std::string& path)
{
    const auto core = runningCore();
    if (!core)
        return false;
    const std::string name = FileNameOf(path);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        core->log().error("Journal not sent: no such file. Journal=" + path);
        return false;
    }
    // With nobody subscribed the file is not read; the hub just gets an event with its name and
    // size.
    if (core->hub().subscriberCount() == 0) {
        auto announcement = std::make_shared<COutEvent>();
        announcement->message.mutable_journal()->set_name(ValidUtf8(name));
        announcement->message.mutable_journal()->set_size(static_cast<std::uint64_t>(st.st_size));
        core->hub().announce(announcement);
        core->log().warning("Journal kept for later: no client subscribed. Journal=" + name);
        return false;
    }
    auto event = std::make_shared<COutEvent>();
    orlo::v1::JournalFile* journal = event->message.mutable_journal();
    journal->set_name(ValidUtf8(name));
    journal->set_size(static_cast<std::uint64_t>(st.st_size));
    std::string content;
    std::string errInfo;
    const std::size_t inlineLimit = core->env().settings().journalInlineBytes();
    // A file of exactly the limit is still sent inline: with a limit of 1000 bytes, 1000 goes out
    // with content and 1001 with name, size and the omitted flag.
    if (static_cast<std::uint64_t>(st.st_size) > inlineLimit) {
        journal->set_content_omitted(true);
    } else if (ReadWholeFile(path, inlineLimit, content, errInfo)) {
        journal->set_content(std::move(content));
    } else {
        core->log().error("Journal not sent. ErrInfo=" + errInfo);
        return false;
    }
    // The first client that gets the whole content takes it off the list;
    // announced-only journals stay listed until fetched.
    if (core->journals().holds(path) && !journal->content_omitted()) {
        // A plain pointer into the core, which the callback does not keep alive, so it must not be
        // called once the core is gone.
        CJournalStore* journals = &core->journals();
        // Shared by the callbacks of all subscriptions. If two clients get the file, the first
        // exchange returns false and marks it received, and the second returns true and does
        // nothing.
        auto received = std::make_shared<std::atomic<bool>>(false);
        event->onDelivery = [journals, name, received](const std::string&, bool delivered) {
            if (delivered && !received->exchange(true))
                journals->markReceived(name);
        };
    }
    const std::size_t clients = core->hub().publish(event);
    core->log().info("Journal sent. Journal=" + name + ", Clients=" + std::to_string(clients));
    return clients > 0;
}

// True says only that the file was read and handed on for each peer. The outcome per peer reaches
// the host later through the getLogFiles callback.
bool CServerInstance::notifyLogFile(const std::string& path, const std::vector<std::string>& peers)
{
    const auto core = runningCore();
    if (!core || path.empty() || peers.empty())
        return false;
    std::string content;
    std::string errInfo;
    if (!ReadWholeFile(path, kMaxLogFileBytes, content, errInfo)) {
        core->log().error("Log file not sent. ErrInfo=" + errInfo);
        return false;
    }
    // The file is read once, but each peer's event holds its own copy of the content, so memory
    // use grows with the number of peers.
    for (const std::string& peer : peers)
        sendLogFile(core, path, content, peer);
    return true;
}

// Reports ORLO_LOG_EXPORTING first and then one final state, success or failure, for this peer.
void CServerInstance::sendLogFile(const std::shared_ptr<CServerCore>& core, const std::string& path,
                                  const std::string& content, const std::string& peer)
{
    // This share keeps the log and the callbacks alive for the report. The notifier belongs to the
    // core and is captured as a plain pointer, so it is valid only while the core lives.
    auto env = core->envPtr();
    CWorkerPool* notifier = &core->notifier();
    CServerLog* log = &core->log();
    auto report = [env, notifier, log, path, peer](int state) {
        if (state != ORLO_LOG_EXPORTING)
            log->write(state == ORLO_LOG_SUCCEEDED ? CServerLog::Level::Info : CServerLog::Level::Error,
                       std::string(state == ORLO_LOG_SUCCEEDED ? "Log file sent." : "Log file not sent.")
                           + " Peer=" + peer + ", LogFile=" + FileNameOf(path));
        notifier->post([env, path, peer, state] { env->callbacks().getLogFiles(peer, path, state); });
    };
    report(ORLO_LOG_EXPORTING);
    // Asked before the event is built, which spares copying the content for a peer that has no
    // subscription.
    if (!core->hub().hasSubscriberFor(peer, std::string())) {
        report(ORLO_LOG_FAILED);
        return;
    }
    auto event = std::make_shared<COutEvent>();
    orlo::v1::LogFile* logFile = event->message.mutable_log_file();
    logFile->set_name(ValidUtf8(FileNameOf(path)));
    logFile->set_size(content.size());
    logFile->set_content(content);
    event->targetPeer = peer;
    // Set by whichever outcome comes first. If the peer has two subscriptions and one delivers
    // while the other ends, only the first result is reported.
    auto settled = std::make_shared<std::atomic<bool>>(false);
    event->onDelivery = [report, settled](const std::string&, bool delivered) {
        if (!settled->exchange(true))
            report(delivered ? ORLO_LOG_SUCCEEDED : ORLO_LOG_FAILED);
    };
    // The subscription can end between the check above and this call, and then no delivery may
    // ever be reported. The exchange keeps this from adding a second final state if the callback
    // has already run.
    if (core->hub().publish(event) == 0 && !settled->exchange(true))
        report(ORLO_LOG_FAILED);
}

} // namespace orlo
