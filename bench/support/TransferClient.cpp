/*
 * Sends and receives whole files over gRPC as raw byte buffers, with protobuf used for the
 * headers, the request and the answer. The constructor cuts the content into ready-made messages,
 * which each upload() writes again unchanged. download() reads the header first and then passes
 * each message through checkChunk to checkData, which compares it with the content and moves the
 * shared offset on. Both directions collect the call's final status with Finish(), and the
 * server's own answer is judged apart from it. The connection is held by reference and must
 * outlive the object.
 */
#include "TransferClient.h"

#include <grpcpp/grpcpp.h>
#include <grpcpp/impl/codegen/proto_utils.h>

#include <QElapsedTimer>

#include <cstring>
#include <memory>

namespace {

constexpr int kChunkBytes = 64 * 1024;
// Field 2 (data) of UploadFileChunk and FileChunk, length-delimited.
constexpr unsigned char kDataTag = (2 << 3) | 2;

template <class Message>
grpc::ByteBuffer Serialized(const Message& message)
{
    grpc::ByteBuffer raw;
    bool own = false;
    grpc::SerializationTraits<Message>::Serialize(message, &raw, &own);
    return raw;
}

// Deserialize takes the buffer by non-const pointer and may use it up, so a caller that has only a
// const buffer passes a copy.
template <class Message>
bool Parsed(grpc::ByteBuffer& raw, Message& message)
{
    return grpc::SerializationTraits<Message>::Deserialize(&raw, &message).ok();
}

// Leaves errInfo alone when the status is OK, so a text set earlier survives. A failure without a
// message is reported by its number.
bool Failed(const grpc::Status& status, QString& errInfo)
{
    if (status.ok())
        return false;
    errInfo = QString::fromStdString(status.error_message());
    if (errInfo.isEmpty())
        errInfo = QStringLiteral("Call failed with status %1").arg(static_cast<int>(status.error_code()));
    return true;
}

// The bytes of a message one after the other across its slices.
class CSliceBytes final {
public:
    // Keeps a reference, so the vector may be filled after construction, as checkChunk does, but
    // not changed once reading has begun.
    explicit CSliceBytes(const std::vector<grpc::Slice>& slices) : m_slices(slices) {}
    bool next(unsigned char& byte)
    {
        // A loop rather than a single test, because empty slices may follow one another.
        while (m_slice < m_slices.size() && m_at == m_slices[m_slice].size()) {
            ++m_slice;
            m_at = 0;
        }
        if (m_slice == m_slices.size())
            return false;
        byte = m_slices[m_slice].begin()[m_at++];
        ++m_taken;
        return true;
    }
    // A varint of at most 32 bits.
    bool varint(std::size_t& value)
    {
        value = 0;
        unsigned char byte = 0;
        // Seven bits per byte, lowest group first: AC 02 gives 0x2C + (2 << 7) = 300. It fails
        // when the bytes run out or when a fifth byte still announces another.
        for (int shift = 0; shift < 32; shift += 7) {
            if (!next(byte))
                return false;
            value |= static_cast<std::size_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0)
                return true;
        }
        return false;
    }
    std::size_t taken() const { return m_taken; }
    // Calls piece(data, length) for every byte not taken yet.
    template <class Piece>
    bool rest(Piece piece)
    {
        // The first slice starts at m_at, behind the bytes already taken, and later ones at 0.
        // taken() does not count what is handed out here.
        for (; m_slice < m_slices.size(); ++m_slice, m_at = 0) {
            const grpc::Slice& slice = m_slices[m_slice];
            if (m_at < slice.size()
                && !piece(reinterpret_cast<const char*>(slice.begin()) + m_at, slice.size() - m_at))
                return false;
        }
        return true;
    }

private:
    const std::vector<grpc::Slice>& m_slices;
    std::size_t m_slice = 0;
    std::size_t m_at = 0;
    std::size_t m_taken = 0;
};

} // namespace

CTransferClient::CTransferClient(const COrloClient& connection, const QByteArray& content)
    : m_connection(connection)
    , m_content(content)
    // Registered with the channel, as a generated stub's methods are.
    , m_upload("/orlo.v1.Orlo/UploadFile", grpc::internal::RpcMethod::CLIENT_STREAMING, connection.channel())
    , m_download("/orlo.v1.Orlo/DownloadFile", grpc::internal::RpcMethod::SERVER_STREAMING, connection.channel())
{
    // 150000 bytes become chunks of 65536, 65536 and 18928. Empty content gives no chunk, so an
    // upload then sends its header alone.
    for (int offset = 0; offset < m_content.size(); offset += kChunkBytes) {
        const int length = std::min(kChunkBytes, m_content.size() - offset);
        // Four bytes are enough: the tag and at most three for the length, as 65536 needs 17 bits.
        // A full chunk starts with 12 80 80 04.
        unsigned char prefix[4] = {kDataTag};
        std::size_t prefixLength = 1;
        auto rest = static_cast<unsigned int>(length);
        do {
            const auto low = static_cast<unsigned char>(rest & 0x7f);
            rest >>= 7;
            prefix[prefixLength++] = rest != 0 ? low | 0x80 : low;
        } while (rest != 0);
        // The prefix is copied into its slice because the array is gone after this pass. The
        // content slice only points into m_content, which therefore must stay unchanged as long as
        // the chunks exist.
        const grpc::Slice slices[2] = {
            grpc::Slice(prefix, prefixLength),
            grpc::Slice(m_content.constData() + offset, static_cast<std::size_t>(length), grpc::Slice::STATIC_SLICE)};
        m_chunks.emplace_back(slices, 2);
    }
}

bool CTransferClient::upload(int fileType, const QString& name, QString& errInfo)
{
    grpc::ClientContext context;
    m_connection.prepare(context);
    grpc::ByteBuffer rawReply;
    // The writer uses the context and rawReply until the call is finished, so both are declared
    // before it.
    std::unique_ptr<grpc::ClientWriter<grpc::ByteBuffer>> writer(
        grpc::internal::ClientWriterFactory<grpc::ByteBuffer>::Create(m_connection.channel().get(), m_upload,
                                                                      &context, &rawReply));
    orlo::v1::UploadFileChunk header;
    header.mutable_header()->set_file_type(static_cast<orlo::v1::FileType>(fileType));
    header.mutable_header()->set_file_name(name.toStdString());
    header.mutable_header()->set_size(static_cast<quint64>(m_content.size()));
    // The header has to be the first message. Write returns false once the stream is broken, which
    // ends the loop below.
    bool writing = writer->Write(Serialized(header));
    for (auto chunk = m_chunks.cbegin(); writing && chunk != m_chunks.cend(); ++chunk)
        writing = writer->Write(*chunk);
    // A server that refused early ends the stream; its status says why.
    if (writing)
        writer->WritesDone();
    // rawReply is worth parsing only after an OK status. Even then the server can decline the file
    // in its answer, whose text goes to errInfo in either case.
    if (Failed(writer->Finish(), errInfo))
        return false;
    orlo::v1::Answer reply;
    if (!Parsed(rawReply, reply)) {
        errInfo = QStringLiteral("Malformed answer");
        return false;
    }
    errInfo = QString::fromStdString(reply.err_info());
    return reply.ok();
}

bool CTransferClient::download(const QString& path, QString& errInfo)
{
    QElapsedTimer timer;
    timer.start();
    grpc::ClientContext context;
    m_connection.prepare(context);
    orlo::v1::DownloadFileRequest request;
    request.set_path(path.toStdString());
    std::unique_ptr<grpc::ClientReader<grpc::ByteBuffer>> reader(
        grpc::internal::ClientReaderFactory<grpc::ByteBuffer>::Create(m_connection.channel().get(), m_download,
                                                                      &context, Serialized(request)));
    grpc::ByteBuffer raw;
    orlo::v1::FileChunk header;
    // Kept apart from ok: nothing received means that the stream is already over, while a bad
    // header may leave it running.
    const bool received = reader->Read(&raw);
    bool ok = received && Parsed(raw, header) && header.has_header();
    // Taken whatever the outcome, so after a refused call it holds the time until the refusal.
    m_headerNs = timer.nsecsElapsed();
    errInfo = ok ? QString() : QStringLiteral("The server sent no file header");
    if (ok && !header.header().answer().ok()) {
        errInfo = QString::fromStdString(header.header().answer().err_info());
        ok = false;
    }
    // A wrong size is caught before any data is compared.
    if (ok && header.header().size() != static_cast<quint64>(m_content.size())) {
        errInfo = QStringLiteral("Announced %1 bytes, not %2").arg(header.header().size()).arg(m_content.size());
        ok = false;
    }
    qint64 offset = 0;
    while (ok && reader->Read(&raw))
        ok = checkChunk(raw, offset, errInfo);
    // A stream that ended by itself keeps its status; one still running is stopped.
    if (!ok && received)
        context.TryCancel();
    // Finish waits for the end of the stream, so one with unread messages has to be cancelled
    // before this.
    const grpc::Status status = reader->Finish();
    // A call refused before its header: the server's reason.
    if (!received && Failed(status, errInfo))
        return false;
    // ok is tested first so that the status of our own cancellation does not replace the text of
    // the real mismatch.
    if (!ok || Failed(status, errInfo))
        return false;
    // A stream can end with an OK status and still be short; only the offset shows it.
    if (offset != m_content.size()) {
        errInfo = QStringLiteral("Transfer incomplete: %1 of %2 bytes").arg(offset).arg(m_content.size());
        return false;
    }
    return true;
}

// The quick way applies when the message is exactly tag, length and data: a full chunk has 4 +
// 65536 = 65540 bytes. The data may be spread over several slices, each compared at the running
// offset. With further fields or another order the sum or the tag differs, and the message is
// parsed instead.
bool CTransferClient::checkChunk(const grpc::ByteBuffer& raw, qint64& offset, QString& errInfo)
{
    m_slices.clear();
    CSliceBytes bytes(m_slices);
    unsigned char tag = 0;
    std::size_t length = 0;
    if (raw.Dump(&m_slices).ok() && bytes.next(tag) && tag == kDataTag && bytes.varint(length)
        && bytes.taken() + length == raw.Length())
        return bytes.rest([&](const char* data, std::size_t size) { return checkData(data, size, offset, errInfo); });
    // Any other encoding of a data chunk is parsed in full.
    grpc::ByteBuffer copy(raw);
    orlo::v1::FileChunk chunk;
    if (!Parsed(copy, chunk) || chunk.part_case() != orlo::v1::FileChunk::kData) {
        errInfo = QStringLiteral("A chunk without data at offset %1").arg(offset);
        return false;
    }
    return checkData(chunk.data().data(), chunk.data().size(), offset, errInfo);
}

bool CTransferClient::checkData(const char* data, std::size_t length, qint64& offset, QString& errInfo) const
{
    // Must precede the comparison, which would otherwise read past the content: at offset 65536 of
    // 100000 bytes, 34464 remain and a piece of 40000 is refused.
    if (static_cast<qint64>(length) > m_content.size() - offset) {
        errInfo = QStringLiteral("More than the %1 bytes of the file").arg(m_content.size());
        return false;
    }
    if (std::memcmp(data, m_content.constData() + offset, length) != 0) {
        errInfo = QStringLiteral("Wrong bytes in the %1 from offset %2").arg(length).arg(offset);
        return false;
    }
    // Moves only after a match, so on failure the offset still marks the start of the piece that
    // differed.
    offset += static_cast<qint64>(length);
    return true;
}
