#pragma once

#include "WorkerPool.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace orlo {

// Calls that wait for the operator (message boxes) run here, apart from the workers that
// serve every other call: a box may wait for minutes and must not take a place that other
// clients' calls need. A client (one peer) has at most one box waiting, all clients together
// at most maxWaiting; beyond that a box is refused at once rather than queued, since the
// operator answers one at a time anyway.
class CMessageLane final {
public:
    enum class Admission { Accepted, ClientWaiting, Full, Stopped };

    explicit CMessageLane(int maxWaiting);

    // Runs task on a thread of its own unless refused; the client's place is free again
    // once the task has run or was dropped.
    Admission post(CWorkerPool::Task task, const std::string& peer, CWorkerPool::Wanted wanted);
    // As CWorkerPool::shutdown.
    bool shutdown(int graceMs) { return m_pool.shutdown(graceMs); }

private:
    struct CWaiting {
        std::mutex mutex;
        std::set<std::string> peers; // guarded by mutex
    };
    // Frees the client's place when the task that holds it goes.
    class CPlace final {
    public:
        CPlace(std::shared_ptr<CWaiting> waiting, std::string peer);
        ~CPlace();
        CPlace(const CPlace&) = delete;
        CPlace& operator=(const CPlace&) = delete;

    private:
        const std::shared_ptr<CWaiting> m_waiting;
        const std::string m_peer;
    };

    CWorkerPool m_pool;
    const std::shared_ptr<CWaiting> m_waiting = std::make_shared<CWaiting>();
};

} // namespace orlo
