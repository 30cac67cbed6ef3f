#pragma once

#include "OutEvent.h"

#include <grpcpp/support/status.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace orlo {

class CServerLog;
class CSubscriberBudget;

// What one subscribed client still has to receive, and the discipline of its
// stream: one write at a time, the stream finished only while no write is
// being started, so that the stream object outlives every use. Live events
// are bounded: a client that falls behind by more than the bound (it stopped
// reading, or its network stalls) is dropped, and may resume from the last
// number it saw. Live events count against the budget of all subscriptions
// too (CSubscriberBudget), which drops the subscribers furthest behind.
// Replayed history is not counted: it is shared with the history anyway.
class CSubscriberQueue final : public std::enable_shared_from_this<CSubscriberQueue> {
public:
    // The stream side, implemented by the subscription's reactor.
    struct IStream {
        virtual ~IStream() = default;
        virtual void startWrite(const grpc::ByteBuffer& wire) = 0;
        virtual void finish(const grpc::Status& status) = 0;
        virtual void cancel() = 0;
    };

    CSubscriberQueue(IStream* stream, std::string peer, std::string clientId, std::size_t maxEvents,
                     std::size_t maxBytes, CSubscriberBudget& budget, CServerLog& log);

    const std::string& peer() const { return m_peer; }
    const std::string& clientId() const { return m_clientId; }

    // Before start: what goes out first (hello, gap, history).
    void preload(std::shared_ptr<const COutEvent> event);
    // A live event; false when the client is (now) dropped or closed.
    bool enqueue(std::shared_ptr<const COutEvent> event);
    void start();
    // Ends the stream with status after the write in progress.
    void close(const grpc::Status& status);
    // The number of the oldest live event this subscription holds; 0 when it holds none.
    std::uint64_t oldestHeldSeq();
    // Drops the client because all subscriptions hold more than budget allows.
    void dropOverBudget(const CSubscriberBudget& budget);

    // Reactions of the stream.
    void onWriteDone(bool ok);
    void onCancel();
    // The stream is gone; reports what was not delivered.
    void onDone();

private:
    using Events = std::deque<std::shared_ptr<const COutEvent>>;
    enum class Next { Nothing, Write, Finish };

    Next nextLocked();
    void act(Next next);
    // Ends the stream with status, cancelling a write that may be stuck; logs why with the
    // client's place in the stream, and reports what is not delivered (with extra).
    void drop(std::unique_lock<std::recursive_mutex>& lock, const grpc::Status& status, const std::string& why,
              std::shared_ptr<const COutEvent> extra = nullptr);
    Events takeQueuedLocked();
    void releaseCurrentLocked();
    void reportUndelivered(const Events& events) const;

    const std::string m_peer;
    const std::string m_clientId;
    const std::size_t m_maxEvents;
    const std::size_t m_maxBytes;
    CSubscriberBudget& m_budget;
    CServerLog& m_log;

    // Recursive: cancelling the stream, which is done under it, may run the
    // stream's reactions (and so this queue's) at once on the same thread.
    std::recursive_mutex m_mutex;
    IStream* m_stream;                           // guarded by m_mutex; null once done
    Events m_preloaded;                          // guarded by m_mutex
    Events m_live;                               // guarded by m_mutex
    std::size_t m_liveBytes = 0;                 // guarded by m_mutex
    std::shared_ptr<const COutEvent> m_current;  // guarded by m_mutex; the write in flight
    bool m_currentHeld = false;                  // guarded by m_mutex; m_current counts in the budget
    bool m_started = false;                      // guarded by m_mutex
    bool m_writing = false;                      // guarded by m_mutex
    bool m_closing = false;                      // guarded by m_mutex
    bool m_finished = false;                     // guarded by m_mutex
    grpc::Status m_finalStatus;                  // guarded by m_mutex
    std::uint64_t m_lastSentSeq = 0;             // guarded by m_mutex
};

} // namespace orlo
