#pragma once

#include "OutEvent.h"
#include "SubscriberBudget.h"

#include <grpcpp/support/status.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace orlo {

class CSubscriberQueue;

// Numbers the published events, keeps a bounded history of them for clients
// that resume, and hands each to the subscriptions it is meant for, within a
// memory budget for all of them and a number of subscriptions per client.
class CEventHub final {
public:
    CEventHub(std::size_t historyEvents, std::size_t historyBytes, std::size_t subscribersBytes,
              std::size_t subscriptionsPerClient);

    CSubscriberBudget& budget() { return m_budget; }

    std::uint64_t streamId() const { return m_streamId; }

    // Numbers the event, keeps it and queues it for its subscribers; returns
    // how many took it. Events of one publisher reach every client in order
    // of their numbers.
    std::size_t publish(const std::shared_ptr<COutEvent>& event);
    // Numbers an event that no subscription gets, for the tap alone.
    void announce(const std::shared_ptr<COutEvent>& event);

    // Sees every numbered event in order of the numbers, on the publishing
    // thread: must not block. Set before the first publish.
    using Tap = std::function<void(const COutEvent& event)>;
    void setTap(Tap tap) { m_tap = std::move(tap); }

    // Registers a subscription and preloads it with hello, a gap marker when
    // the client asks to resume from events no longer held, and the held
    // events it missed. Not OK once closed or when the client has its number
    // of subscriptions open already.
    grpc::Status attach(const std::shared_ptr<CSubscriberQueue>& queue, const orlo::v1::SubscribeRequest& request);
    void detach(const std::shared_ptr<CSubscriberQueue>& queue);

    std::size_t subscriberCount() const;
    bool hasSubscriberFor(const std::string& peer, const std::string& clientId) const;

    // Ends every subscription with status and refuses new ones.
    void closeAll(const grpc::Status& status);

private:
    using Queues = std::set<std::shared_ptr<CSubscriberQueue>>;

    void trimHistoryLocked();
    std::size_t subscriptionsOfLocked(const std::string& peer) const;
    // While the subscriptions hold more than the budget, drops those furthest behind.
    void dropFurthestBehind();
    void preloadResumeLocked(CSubscriberQueue& queue, const orlo::v1::SubscribeRequest& request) const;

    const std::uint64_t m_streamId;
    const std::size_t m_maxEvents;
    const std::size_t m_maxBytes;
    const std::size_t m_subscriptionsPerClient;
    CSubscriberBudget m_budget;
    Tap m_tap;

    // Serialises publishers among themselves and with attach, so that every
    // client gets events in order of their numbers and none between its
    // history replay and its first live event is lost. Taken before m_mutex.
    std::mutex m_publishMutex;
    mutable std::mutex m_mutex;
    std::uint64_t m_lastSeq = 0;                          // guarded by m_mutex
    std::deque<std::shared_ptr<const COutEvent>> m_history; // guarded by m_mutex
    std::size_t m_historyBytes = 0;                       // guarded by m_mutex
    Queues m_queues;                                      // guarded by m_mutex
    bool m_closed = false;                                // guarded by m_mutex
};

} // namespace orlo
