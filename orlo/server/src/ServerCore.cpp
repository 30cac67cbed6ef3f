/*
 * Holds what the server's calls share and decides whether a call may go on. A call's token is
 * checked by checkAccess, and its work is then queued by runInTurn, on the worker pool or in the
 * lane for the operator; each refusal becomes a gRPC status, and those not caused by stopping are
 * also counted in the refusal log. Client changes reach the host through the notifier. Stopping
 * has two steps: beginStop ends the event sources and subscriptions, then finishStop gives the
 * work still running a grace time.
 */
#include "ServerCore.h"

#include "ChunkWriter.h"
#include "OrloNetServer.h"
#include "RawMessage.h"
#include "ServerUtil.h"

#include <algorithm>
#include <cstring>
#include <sys/resource.h>

namespace orlo {

namespace {
// About two round trips of a loopback call: a client calling back to back
// finds a worker still awake.
constexpr auto kWorkerSpin = std::chrono::microseconds(250);
// A stream's chunks arrive tens of microseconds apart: a writer thread still awake takes the
// next one without a wake-up on the reading thread for each.
constexpr auto kWriterSpin = std::chrono::microseconds(300);
} // namespace

CServerCore::CServerCore(std::shared_ptr<const CServerEnv> env)
    : m_env(std::move(env))
    , m_refusals(m_env->log(), m_env->settings().refusalLogIntervalMs())
    , m_guard(ConnectionLimits(*m_env), m_refusals)
    , m_hub(m_env->settings().historyEvents(), m_env->settings().historyBytes(),
            m_env->settings().subscribersBytes(), m_env->settings().subscriptionsPerClient())
    , m_workers(m_env->settings().maxConcurrentCalls(), m_env->settings().maxQueuedCalls(),
                m_env->settings().maxQueuedBytes(), kWorkerSpin)
    , m_writers(kWriterThreads, CWorkerPool::kUnbounded, CWorkerPool::kUnbounded, kWriterSpin)
    , m_messages(m_env->settings().maxWaitingMessages())
    , m_tempSpace(m_env->settings().tempSpaceBytes(), m_env->settings().tempSpaceClientBytes())
    , m_journals(m_env->journalDir(), m_env->log())
    , m_answers(m_env, m_hub, m_notifier, m_memory)
    , m_peers(m_env->settings().clientLingerMs(),
              [this](const std::string& peer, const std::string& method, int action) {
                  return reportClient(peer, method, action);
              })
{
    // The MQTT tap is put on the hub before m_answers, which is handed the same hub, starts.
    startMqtt();
    m_answers.start();
}

// Works from env alone because it runs while the members are still being built. The limits come
// from the settings and are only ever lowered here, with a warning for each one changed.
CConnectionLimits CServerCore::ConnectionLimits(const CServerEnv& env)
{
    const CServerSettings& settings = env.settings();
    CConnectionLimits limits;
    limits.maxConnections = settings.maxConnections();
    limits.maxConnectionsPerAddress = settings.maxConnectionsPerAddress();
    limits.unauthenticatedCloseMs = settings.unauthenticatedCloseMs();
    limits.maxCancelledCallsPerSecond = settings.maxCancelledCallsPerSecond();
    // The host's files, the operator panel and gRPC's own need descriptors too: the
    // connections get what is left after a quarter of the process's limit (at least 64).
    rlimit files {};
    // When the limit cannot be read or is infinite, the configured number of connections stands.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        const auto soft = static_cast<std::size_t>(files.rlim_cur);
        const std::size_t reserve = std::max<std::size_t>(64, soft / 4);
        // A soft limit of 1024 reserves 256 and leaves 768; one of 100 reserves 64 and leaves 36.
        // At 80 or below the result is 16, which also keeps the unsigned subtraction from wrapping
        // around.
        const std::size_t fitting = soft > reserve + 16 ? soft - reserve : 16;
        if (limits.maxConnections > fitting) {
            env.log().warning("Connection limit lowered to fit the descriptors the process may open. "
                              "MaxConnections=" + std::to_string(fitting) + ", Setting="
                              + std::to_string(limits.maxConnections) + ", RlimitNofile=" + std::to_string(soft));
            limits.maxConnections = fitting;
        }
    }
    // One address never takes every place: a quarter stays for the others.
    const std::size_t perAddress = std::max<std::size_t>(1, limits.maxConnections - limits.maxConnections / 4);
    // Computed from the total as lowered above: 768 connections allow 576 per address.
    if (limits.maxConnectionsPerAddress > perAddress) {
        env.log().warning("Connection limit per address lowered to three quarters of the total. "
                          "MaxConnectionsPerAddress=" + std::to_string(perAddress) + ", Setting="
                          + std::to_string(limits.maxConnectionsPerAddress));
        limits.maxConnectionsPerAddress = perAddress;
    }
    return limits;
}

// The port is dropped from the key, so a client that reconnects from new ports still counts as one
// address. Peer and method belong in line, not in kind, or each variation would open an entry of
// its own.
void CServerCore::logRefusal(const std::string& peer, const std::string& kind, const std::string& line) const
{
    m_refusals.refused(CConnectionGuard::AddressOfPeer(peer), kind, line);
}

// A failed start is logged and leaves m_mqtt empty; the server then runs without MQTT.
void CServerCore::startMqtt()
{
    if (!m_env->settings().mqtt().enabled())
        return;
    auto publisher = std::make_shared<CMqttPublisher>(m_env, m_hub.streamId());
    std::string errInfo;
    if (!publisher->start(errInfo)) {
        log().error("MQTT publishing off: cannot start. ErrInfo=" + errInfo);
        return;
    }
    m_mqtt = publisher;
    // The tap holds its own reference, so the publisher lives as long as the hub can still call
    // it.
    m_hub.setTap([publisher](const COutEvent& event) { publisher->enqueue(event); });
}

// beginStop does nothing when the owner has already called it, while finishStop runs again here.
CServerCore::~CServerCore()
{
    beginStop();
    finishStop();
}

// The token is checked before stopping(), so a caller without a valid one gets UNAUTHENTICATED
// even while the server stops. The connection guard hears of both outcomes.
grpc::Status CServerCore::checkAccess(const grpc::ServerContextBase& context, const char* method) const
{
    const auto& metadata = context.client_metadata();
    const auto found = metadata.find("authorization");
    const char* refusal = nullptr;
    if (found == metadata.end()) {
        refusal = "Missing access token";
    } else {
        // Compared where gRPC holds it: every call passes here.
        static constexpr char kPrefix[] = "Bearer ";
        constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
        const grpc::string_ref value = found->second;
        // The size test comes first so that memcmp stays within the value. The prefix is 7 bytes
        // and must match in case: of "Bearer abc" the last 3 bytes are compared with the token.
        if (value.size() < kPrefixLength || std::memcmp(value.data(), kPrefix, kPrefixLength) != 0
            || !ConstantTimeEquals(value.data() + kPrefixLength, value.size() - kPrefixLength,
                                   m_env->settings().token()))
            refusal = "Invalid access token";
    }
    if (refusal) {
        const std::string peer = context.peer();
        m_guard.refused(peer);
        logRefusal(peer, std::string("Call refused: ") + refusal,
                   std::string("Call refused: ") + refusal + ". Peer=" + PlainPeer(peer) + ", Method=" + method);
        return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, refusal);
    }
    m_guard.authenticated(context.peer());
    if (stopping())
        return grpc::Status(grpc::StatusCode::UNAVAILABLE, "Server stopping");
    return grpc::Status::OK;
}

// Empty when the client sent no id; COutEvent then matches by peer text instead.
std::string CServerCore::clientIdOf(const grpc::ServerContextBase& context)
{
    const auto& metadata = context.client_metadata();
    const auto found = metadata.find("orlo-client-id");
    if (found == metadata.end())
        return {};
    // Cut to 128 bytes before ValidUtf8 runs, since the cut may split a multi-byte character.
    return ValidUtf8(std::string(found->second.data(), std::min<std::size_t>(found->second.size(), 128)));
}

grpc::Status CServerCore::malformed(const std::string& peer, const char* method) const
{
    logRefusal(peer, "Call refused: malformed request",
               "Call refused: malformed request. Peer=" + peer + ", Method=" + method);
    return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, kMalformedRequest);
}

// OK means only that the task was taken, not that it has run; with any other status the caller has
// to end the call itself. For Lane::ForOperator bytes is not used, and the task takes no place in
// the worker queue.
grpc::Status CServerCore::runInTurn(CWorkerPool::Task task, std::size_t bytes, const std::string& peer,
                                    const char* method, CWorkerPool::Wanted wanted, Lane lane)
{
    if (lane == Lane::ForOperator)
        return runForOperator(std::move(task), peer, method, std::move(wanted));
    switch (m_workers.post(std::move(task), bytes, std::move(wanted))) {
    case CWorkerPool::Admission::Accepted:
        return grpc::Status::OK;
    case CWorkerPool::Admission::QueueFull:
        logRefusal(peer, "Call refused: too many calls waiting",
                   "Call refused: too many calls waiting. Peer=" + peer + ", Method=" + method);
        return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, "Too many calls at once");
    case CWorkerPool::Admission::Stopped:
        break;
    }
    return grpc::Status(grpc::StatusCode::UNAVAILABLE, "Server stopping");
}

// Both refusals for lack of room share the log line and RESOURCE_EXHAUSTED below and differ only
// in their text. Stopping returns early and is not logged as a refusal.
grpc::Status CServerCore::runForOperator(CWorkerPool::Task task, const std::string& peer, const char* method,
                                         CWorkerPool::Wanted wanted)
{
    const char* refusal = nullptr;
    switch (m_messages.post(std::move(task), peer, std::move(wanted))) {
    case CMessageLane::Admission::Accepted:
        return grpc::Status::OK;
    case CMessageLane::Admission::ClientWaiting:
        refusal = "A message of this client is already waiting for the operator";
        break;
    case CMessageLane::Admission::Full:
        refusal = "Too many messages are waiting for the operator";
        break;
    case CMessageLane::Admission::Stopped:
        return grpc::Status(grpc::StatusCode::UNAVAILABLE, "Server stopping");
    }
    logRefusal(peer, std::string("Call refused: ") + refusal,
               std::string("Call refused: ") + refusal + ". Peer=" + peer + ", Method=" + method);
    return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, refusal);
}

// Logs the change at once but tells the host later, on the notifier, so the caller is not held up
// by the callback. Whoever needs the host to know first waits on the future.
std::shared_future<void> CServerCore::reportClient(const std::string& peer, const std::string& method, int action)
{
    const bool connected = action == ORLO_CLIENT_CONNECTED;
    log().info(std::string(connected ? "Client connected. Peer=" : "Client disconnected. Peer=") + peer
               + ", Method=" + method);
    // Shared between this function and the task; once this function returns, the task's copy alone
    // keeps the promise alive. If it is dropped unrun, the future holds a broken_promise error:
    // wait() returns, get() would throw.
    auto told = std::make_shared<std::promise<void>>();
    std::shared_future<void> result = told->get_future().share();
    auto env = m_env;
    // A dropped task releases the promise, which readies the future too.
    m_notifier.post([env, peer, method, action, told] {
        env->callbacks().clientAction(peer, method, action);
        told->set_value();
    });
    return result;
}

void CServerCore::beginStop()
{
    // The exchange lets one caller through; a second returns at once, even while the first is
    // still at work.
    if (m_stopping.exchange(true))
        return;
    // Client tracking ends before the subscriptions are closed, so calls that end because of the
    // closing are not reported as disconnects.
    m_peers.stop();
    m_answers.stop();
    m_refusals.flushAll();
    m_hub.closeAll(grpc::Status(grpc::StatusCode::UNAVAILABLE, "Server stopping"));
    if (m_mqtt)
        m_mqtt->stop();
}

// Comes after beginStop. The grace time is passed whole to each step rather than shared out, so
// the total wait can be several times stopGraceMs.
void CServerCore::finishStop()
{
    const int grace = m_env->settings().stopGraceMs();
    // Kept in a variable so that the operator's lane and the workers are both shut down, whatever
    // the other returns; inside the condition, || could skip one.
    const bool messagesDone = m_messages.shutdown(grace);
    if (!m_workers.shutdown(grace) || !messagesDone)
        log().warning("Stopped while requests were still with the host; their answers are dropped.");
    m_notifier.shutdown(grace);
    CChunkWriter::waitAllIdle(std::chrono::milliseconds(grace));
}

} // namespace orlo
