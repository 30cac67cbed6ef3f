#pragma once

#include "AnswerWatcher.h"
#include "ConnectionGuard.h"
#include "EventHub.h"
#include "JournalStore.h"
#include "MemoryReturn.h"
#include "MessageLane.h"
#include "MqttPublisher.h"
#include "PeerTracker.h"
#include "RefusalLog.h"
#include "ServerEnv.h"
#include "TempSpace.h"
#include "WorkerPool.h"

#include <grpcpp/server_context.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>

namespace orlo {

// Everything one run of the server (StartServer to StopServer) shares between
// its calls and threads. Calls hold it by shared pointer: a thread that the
// host still holds after stopping finds it intact.
class CServerCore final {
public:
    explicit CServerCore(std::shared_ptr<const CServerEnv> env);
    ~CServerCore();
    CServerCore(const CServerCore&) = delete;
    CServerCore& operator=(const CServerCore&) = delete;

    const CServerEnv& env() const { return *m_env; }
    const std::shared_ptr<const CServerEnv>& envPtr() const { return m_env; }
    CServerLog& log() const { return m_env->log(); }
    const CCallbackTable& callbacks() const { return m_env->callbacks(); }

    CEventHub& hub() { return m_hub; }
    CPeerTracker& peers() { return m_peers; }
    CWorkerPool& workers() { return m_workers; }
    CWorkerPool& notifier() { return m_notifier; }
    CWorkerPool& writers() { return m_writers; }
    CAnswerWatcher& answers() { return m_answers; }
    CJournalStore& journals() { return m_journals; }
    CTempSpace& tempSpace() { return m_tempSpace; }
    CMemoryReturn& memory() { return m_memory; }
    CConnectionGuard& guard() { return m_guard; }
    CRefusalLog& refusals() { return m_refusals; }

    // The refusal of a call, logged as the refusal log summarises repeats.
    void logRefusal(const std::string& peer, const std::string& kind, const std::string& line) const;
    // The limits of the settings, the total lowered to fit the descriptors the process
    // may open (logged when it is).
    static CConnectionLimits ConnectionLimits(const CServerEnv& env);

    // OK when the call carries the access token and the server is not
    // stopping; refusals are logged with the peer.
    grpc::Status checkAccess(const grpc::ServerContextBase& context, const char* method) const;
    static std::string clientIdOf(const grpc::ServerContextBase& context);
    // INVALID_ARGUMENT for a request that does not parse; logged with the peer.
    grpc::Status malformed(const std::string& peer, const char* method) const;

    // Calls: the workers, in turn. ForOperator: a call that waits for the operator, on the
    // message lane.
    enum class Lane { Calls, ForOperator };

    // Hands task to a worker, behind the calls already waiting. Not OK when
    // the wait queue is full (logged with the peer) or the server is
    // stopping; the task is then dropped unrun. bytes: what the task holds
    // of the request while it waits. On the lane ForOperator, a task is
    // refused at once when its client already has one there or the lane is
    // full.
    grpc::Status runInTurn(CWorkerPool::Task task, std::size_t bytes, const std::string& peer, const char* method,
                           CWorkerPool::Wanted wanted = {}, Lane lane = Lane::Calls);

    bool stopping() const { return m_stopping.load(); }
    // Ends streams and timers; after it no callback of the host is started.
    void beginStop();
    // Waits (bounded) for the threads that run host callbacks.
    void finishStop();

private:
    // Uploads at once whose writes run side by side; more wait their turn.
    static constexpr int kWriterThreads = 4;

    void startMqtt();
    std::shared_future<void> reportClient(const std::string& peer, const std::string& method, int action);
    grpc::Status runForOperator(CWorkerPool::Task task, const std::string& peer, const char* method,
                                CWorkerPool::Wanted wanted);

    const std::shared_ptr<const CServerEnv> m_env;
    std::atomic<bool> m_stopping {false};
    // Reached from the const access check of every call.
    mutable CRefusalLog m_refusals;
    mutable CConnectionGuard m_guard;
    CEventHub m_hub;
    CWorkerPool m_workers;
    CWorkerPool m_notifier {1};
    // The writes of received files (CChunkWriter) and the reads of sent ones (CFileSender's
    // piece read ahead). Not stopped with the rest: a call that is ending waits for its writes
    // and reads, and gRPC's shutdown for the call.
    CWorkerPool m_writers;
    CMessageLane m_messages;
    CTempSpace m_tempSpace;
    CMemoryReturn m_memory;
    CJournalStore m_journals;
    CAnswerWatcher m_answers;
    CPeerTracker m_peers;
    std::shared_ptr<CMqttPublisher> m_mqtt; // null unless publishing to a broker
};

} // namespace orlo
