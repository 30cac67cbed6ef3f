/*
 * Admits one box per peer to the worker pool: post enters the peer in a shared set, and the CPlace
 * captured by the task takes it out when the last holder goes.
 */
#include "MessageLane.h"

namespace orlo {

CMessageLane::CMessageLane(int maxWaiting)
    : m_pool(maxWaiting, 0)
{
}

CMessageLane::CPlace::CPlace(std::shared_ptr<CWaiting> waiting, std::string peer)
    : m_waiting(std::move(waiting))
    , m_peer(std::move(peer))
{
}

CMessageLane::CPlace::~CPlace()
{
    std::lock_guard<std::mutex> lock(m_waiting->mutex);
    m_waiting->peers.erase(m_peer);
}

CMessageLane::Admission CMessageLane::post(CWorkerPool::Task task, const std::string& peer,
                                           CWorkerPool::Wanted wanted)
{
    {
        // The lock must end before the place exists: on a refusal ~CPlace locks the same mutex on
        // this thread, which would deadlock.
        std::lock_guard<std::mutex> lock(m_waiting->mutex);
        if (!m_waiting->peers.insert(peer).second)
            return Admission::ClientWaiting;
    }
    auto place = std::make_shared<CPlace>(m_waiting, peer);
    // A refused task is dropped here, and its place with it.
    switch (m_pool.post([task = std::move(task), place] { task(); }, 0, std::move(wanted))) {
    case CWorkerPool::Admission::Accepted:
        return Admission::Accepted;
    case CWorkerPool::Admission::QueueFull:
        return Admission::Full;
    case CWorkerPool::Admission::Stopped:
        break;
    }
    return Admission::Stopped;
}

} // namespace orlo
