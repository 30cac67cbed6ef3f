#pragma once

#include "FinishOnce.h"

#include <grpcpp/impl/codegen/proto_utils.h>
#include <grpcpp/support/byte_buffer.h>

// Requests arrive as bytes and are parsed here rather than by gRPC: gRPC
// answers a request it cannot parse (a text field that is not UTF-8, for one)
// with UNIMPLEMENTED, where the protocol promises INVALID_ARGUMENT.
namespace orlo {

constexpr const char* kMalformedRequest = "malformed request";

inline bool ParseRaw(const grpc::ByteBuffer& raw, grpc::protobuf::MessageLite& message)
{
    grpc::ByteBuffer shared(raw); // shares the slices; parsing consumes them
    return grpc::GenericDeserialize<grpc::ProtoBufferReader, grpc::protobuf::MessageLite>(&shared, &message).ok();
}

inline bool SerializeRaw(const grpc::protobuf::MessageLite& message, grpc::ByteBuffer& raw)
{
    bool ownBuffer = false;
    return grpc::GenericSerialize<grpc::ProtoBufferWriter, grpc::protobuf::MessageLite>(message, &raw, &ownBuffer)
        .ok();
}

// Ends the call with status and, when it is OK and the call still open, the
// answer as its reply.
inline void FinishWithReply(CFinishOnce& end, const grpc::Status& status, const grpc::protobuf::MessageLite& answer,
                            grpc::ByteBuffer* rawReply)
{
    grpc::ByteBuffer serialized;
    if (status.ok() && !SerializeRaw(answer, serialized)) {
        end.finish(grpc::Status(grpc::StatusCode::INTERNAL, "Cannot serialize the answer"));
        return;
    }
    end.finish(status, [&] { rawReply->Swap(&serialized); });
}

} // namespace orlo
