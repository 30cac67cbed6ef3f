#pragma once

#include "FinishOnce.h"
#include "ServerCore.h"
#include "StreamCall.h"
#include "StreamReactor.h"
#include "orlo.pb.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace orlo {

// One SendMessage call, on gRPC's async API: the box waits for the operator on the message
// lane (CServerCore::Lane::ForOperator), for minutes maybe, and the host must hear when its
// client goes first (cancelMsg), which gRPC's synchronous API never tells. Parses its request
// itself (see RawMessage.h) and tracks the peer's connection for its duration.
class CMessageCall final : public CStreamReactor {
public:
    // On the streams' thread, with the call's request and the place of its reply.
    CMessageCall(std::shared_ptr<CServerCore> core, CStreamCall& call, const grpc::ByteBuffer* rawRequest,
                 grpc::ByteBuffer* rawReply);

    void OnCancel() override;
    void OnDone() override;

private:
    // Hands the box to the lane, which answers the call.
    void post(grpc::ByteBuffer* rawReply);
    // On the lane: the operator's answer.
    static grpc::Status ask(const CServerCore& core, const std::string& peer,
                            const orlo::v1::SendMessageRequest& message, orlo::v1::SendMessageReply& answer);

    const std::shared_ptr<CServerCore> m_core;
    const std::string m_peer;
    const std::chrono::system_clock::time_point m_deadline;
    const std::shared_ptr<CFinishOnce> m_end;
    orlo::v1::SendMessageRequest m_message;
    std::shared_future<void> m_connected;
    bool m_tracked = false;
};

} // namespace orlo
