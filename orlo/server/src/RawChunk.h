#pragma once

#include <grpcpp/support/byte_buffer.h>

#include <cstddef>
#include <sys/uio.h>
#include <vector>

// The content of a transfer travels in chunk messages (UploadFileChunk, RequestFileChunk,
// FileChunk) whose field 2 is the data. A chunk that holds its data and nothing else is
// handled as its bytes, without a protobuf copy of 64 KiB on either side; any other message
// is parsed in full, so a client that encodes differently is still understood.
namespace orlo {

// Room a buffer keeps in front of the data for the field's tag and length: the length of a
// chunk of at most 2 MiB takes three bytes.
constexpr std::size_t kChunkPrefixRoom = 4;

// A data chunk of length bytes made of the very buffer they were read into: buffer holds
// kChunkPrefixRoom bytes, then the data; it was made by new[] and the message owns it now.
grpc::ByteBuffer EncodeDataChunk(char* buffer, std::size_t length);

// When raw is a chunk that holds only its data: the data as pieces of raw's slices, which
// slices keeps alive. False for any other message.
bool DecodeDataChunk(const grpc::ByteBuffer& raw, std::vector<grpc::Slice>& slices, std::vector<iovec>& data);

// After a write of n bytes from pieces[first..]: the index of the first piece not written
// whole, whose start is moved past what was written.
std::size_t AdvancePieces(std::vector<iovec>& pieces, std::size_t first, std::size_t n);

} // namespace orlo
