/*
 * Writes and reads transfer chunks directly in protobuf wire form: a tag, a varint length, then
 * the data. EncodeDataChunk puts tag and length into the room kept before the data, and
 * DecodeDataChunk hands back pieces that point into the received slices. AdvancePieces steps
 * through such pieces after a partial write.
 */
#include "RawChunk.h"

#include <cstdint>
#include <cstring>

namespace orlo {

namespace {

constexpr unsigned char kDataTag = (2 << 3) | 2; // field 2, length-delimited

// The first bytes of the message, however its slices are cut.
std::size_t CopyPrefix(const std::vector<grpc::Slice>& slices, unsigned char* prefix, std::size_t room)
{
    std::size_t got = 0;
    for (const grpc::Slice& slice : slices) {
        const std::size_t n = std::min(room - got, slice.size());
        std::memcpy(prefix + got, slice.begin(), n);
        got += n;
        if (got == room)
            break;
    }
    return got;
}

} // namespace

grpc::ByteBuffer EncodeDataChunk(char* buffer, std::size_t length)
{
    unsigned char prefix[kChunkPrefixRoom];
    std::size_t used = 0;
    prefix[used++] = kDataTag;
    std::size_t rest = length;
    for (; rest >= 0x80; rest >>= 7)
        prefix[used++] = static_cast<unsigned char>((rest & 0x7f) | 0x80);
    prefix[used++] = static_cast<unsigned char>(rest);
    // The prefix sits flush against the data and unused room stays in front: 100 bytes give 12 64
    // (hex) starting at buffer + 2, 65536 bytes give 12 80 80 04 starting at buffer itself.
    char* start = buffer + kChunkPrefixRoom - used;
    std::memcpy(start, prefix, used);
    // The slice may begin inside the allocation, so the deleter is given buffer, the pointer new[]
    // returned, and not start.
    grpc::Slice slice(start, used + length, [](void* owned) { delete[] static_cast<char*>(owned); }, buffer);
    return grpc::ByteBuffer(&slice, 1);
}

bool DecodeDataChunk(const grpc::ByteBuffer& raw, std::vector<grpc::Slice>& slices, std::vector<iovec>& data)
{
    slices.clear();
    data.clear();
    if (!raw.Dump(&slices).ok())
        return false;
    unsigned char prefix[kChunkPrefixRoom];
    const std::size_t got = CopyPrefix(slices, prefix, sizeof prefix);
    if (got < 2 || prefix[0] != kDataTag)
        return false;
    std::uint64_t length = 0;
    std::size_t used = 1;
    for (int shift = 0;; shift += 7) {
        if (used == got)
            return false; // a length longer than any chunk of this protocol
        const unsigned char byte = prefix[used++];
        length |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
            break;
    }
    if (used + length != raw.Length())
        return false; // more fields follow, or fewer bytes than announced: parse it in full
    // Tag and length may end inside a slice or span several, so whole slices are passed over until
    // skip falls within one.
    std::size_t skip = used;
    for (const grpc::Slice& slice : slices) {
        if (skip >= slice.size()) {
            skip -= slice.size();
            continue;
        }
        data.push_back({const_cast<std::uint8_t*>(slice.begin() + skip), slice.size() - skip});
        skip = 0;
    }
    return true;
}

// With pieces of 10 and 20 bytes and n = 15, the second piece starts 5 bytes further with 15 left,
// and 1 is returned. A result of pieces.size() means everything is written.
std::size_t AdvancePieces(std::vector<iovec>& pieces, std::size_t first, std::size_t n)
{
    for (; first < pieces.size() && n >= pieces[first].iov_len; ++first)
        n -= pieces[first].iov_len;
    if (first < pieces.size()) {
        pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + n;
        pieces[first].iov_len -= n;
    }
    return first;
}

} // namespace orlo
