#pragma once

#include "RawMessage.h"
#include "orlo.pb.h"

#include <grpcpp/support/byte_buffer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace orlo {

// One published event as the subscriptions share it. Events for one client
// name it by client id when the client sent one, and then reach only
// subscriptions of that id (clients that share one connection must not see
// each other's results); otherwise by peer text. The others go to every
// subscriber.
struct COutEvent {
    // Called once per subscription that tried to send the event: with true
    // when it was written to the stream, false when the stream ended first.
    // Called with the subscriber's peer, on a gRPC thread: must not block.
    using Delivery = std::function<void(const std::string& peer, bool delivered)>;

    // Filled by the publisher; emptied by seal().
    orlo::v1::Event message;
    std::uint64_t seq = 0; // the message's number, 0 for hello and gap
    std::size_t bytes = 0;
    // The message as every subscription writes it: its slices are shared by
    // the writes, not copied, so one copy of a payload is held however many
    // subscribers are behind with it.
    grpc::ByteBuffer wire;
    std::string targetPeer;
    std::string targetClientId;
    Delivery onDelivery;
    // Subscriptions that hold it in a live queue or a write (CSubscriberBudget).
    mutable std::atomic<int> holders {0};

    // Serialises the message into wire and drops it: from here on only wire is sent.
    void seal()
    {
        bytes = message.ByteSizeLong();
        SerializeRaw(message, wire);
        message.Clear();
    }

    bool isFor(const std::string& peer, const std::string& clientId) const
    {
        return IsFor(targetPeer, targetClientId, peer, clientId);
    }
    static bool IsFor(const std::string& targetPeer, const std::string& targetClientId, const std::string& peer,
                      const std::string& clientId)
    {
        if (!targetClientId.empty())
            return clientId == targetClientId;
        return targetPeer.empty() || peer == targetPeer;
    }
    void delivered(const std::string& peer, bool ok) const
    {
        if (onDelivery)
            onDelivery(peer, ok);
    }
};

} // namespace orlo
