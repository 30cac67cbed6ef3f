#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace orlo {

class CEventHub;
class CMemoryReturn;
class CServerEnv;
class CWorkerPool;

// Follows the request files the clients handed over until the host has
// answered them: the outcome from what became of the file (".REC" kept,
// ".REP" failed, gone = done) and the result file that the host writes into
// the answer folder, which goes to the client that sent the request. Every
// request ends in exactly one state for its client within a bounded time: a
// request without answer, or a read-variable request whose result does not
// come, ends as failed with the reason. Scans on its own thread; the host is
// only ever called through the notifier.
class CAnswerWatcher final {
public:
    struct CRequest {
        std::string peer;
        std::string clientId;
        std::string clientFileName;  // the client's name of the request file
        std::string receivedPath;    // where we stored it, "<id>.tmp"
        std::string resultFileName;  // asked for by the request, may be empty
    };

    // Its thread also gives freed memory back (memory), being the library's periodic one.
    CAnswerWatcher(std::shared_ptr<const CServerEnv> env, CEventHub& hub, CWorkerPool& notifier,
                   CMemoryReturn& memory);
    ~CAnswerWatcher();
    CAnswerWatcher(const CAnswerWatcher&) = delete;
    CAnswerWatcher& operator=(const CAnswerWatcher&) = delete;

    void start();
    void stop();

    std::uint64_t add(CRequest request);
    // The host accepted the request: from now on its file tells the outcome.
    void handedOver(std::uint64_t id);
    void remove(std::uint64_t id);

private:
    struct CEntry {
        CRequest request;
        bool handedOver = false;
        bool outcomeSeen = false;   // the host renamed or removed the request file
        bool succeeded = false;     // valid once outcomeSeen
        std::string failure;        // the host's reason for a failed request
        bool resultSent = false;
        std::chrono::steady_clock::time_point since;
        std::chrono::steady_clock::time_point outcomeAt;
    };
    struct COutcome {
        std::uint64_t id;
        CRequest request;
        bool succeeded;
        std::string errInfo;
    };
    struct CSeen {
        std::int64_t size = -1;
        std::int64_t mtimeNs = -1;
    };

    void run();
    void scanAnswers();
    void checkOutcomes();
    // The state the client is to hear now, if any; erases nothing.
    bool settledLocked(std::uint64_t id, CEntry& entry, std::chrono::steady_clock::time_point now,
                       COutcome& outcome);
    void publishOutcome(const COutcome& outcome);
    void deliverResult(const std::string& name, std::uint64_t id, const CRequest& request);
    void settleResult(const std::string& path, const std::string& peer, bool delivered);
    std::uint64_t ownerOfLocked(const std::string& name) const;

    const std::shared_ptr<const CServerEnv> m_env;
    CEventHub& m_hub;
    CWorkerPool& m_notifier;
    CMemoryReturn& m_memory;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::uint64_t, CEntry> m_requests; // guarded by m_mutex
    std::uint64_t m_nextId = 1;                 // guarded by m_mutex
    std::set<std::string> m_inFlight;           // guarded by m_mutex; results being delivered
    bool m_stopped = false;                     // guarded by m_mutex
    std::map<std::string, CSeen> m_seen;        // scanner thread only
    std::thread m_thread;
};

} // namespace orlo
