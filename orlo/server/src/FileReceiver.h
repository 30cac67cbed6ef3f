#pragma once

#include "ChunkWriter.h"
#include "FinishOnce.h"
#include "RawChunk.h"
#include "RawMessage.h"
#include "ServerCore.h"
#include "ServerUtil.h"
#include "StreamCall.h"
#include "StreamReactor.h"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace orlo {

// A client stream of chunks (header first, then data) written into a file
// that the library names, bounded by the upload size limit, then handed to a
// task on a worker that answers the call. Only a stream that the client
// half-closed, with every byte its header announced, is handed on: a call
// cancelled, past its deadline or cut off with its connection leaves nothing
// behind but a failure in the log. Chunk is UploadFileChunk or
// RequestFileChunk; each is parsed here (see RawMessage.h). The data is written by a
// CChunkWriter while the next chunk is read; the call ends only after its last write.
template <class Chunk, class Reply>
class CFileReceiver final : public CStreamReactor {
public:
    // On the header: checks it and names the file to write (its folder
    // exists). Runs on the streams' thread: must not block.
    using Begin = std::function<grpc::Status(const Chunk& header, std::string& path)>;
    // With the complete file, on a worker; owns the file from then on.
    using Complete = std::function<grpc::Status(const std::string& path, Reply& reply)>;
    // Removes what Begin and the transfer left when the call fails.
    using Discard = std::function<void(const std::string& path)>;

    CFileReceiver(std::shared_ptr<CServerCore> core, CStreamCall& call, const char* method, grpc::ByteBuffer* reply,
                  Begin begin, Complete complete, Discard discard)
        : CStreamReactor(call)
        , m_core(std::move(core))
        , m_peer(PlainPeer(call.context()->peer()))
        , m_method(method)
        , m_reply(reply)
        , m_begin(std::move(begin))
        , m_complete(std::move(complete))
        , m_discard(std::move(discard))
        , m_end(std::make_shared<CFinishOnce>([this](const grpc::Status& status) { this->Finish(status); }))
        , m_limit(m_core->env().settings().uploadMaxBytes())
        , m_deadline(call.context()->deadline())
    {
        const grpc::Status access = m_core->checkAccess(*call.context(), method);
        if (!access.ok()) {
            m_end->finish(access);
            return;
        }
        m_connected = m_core->peers().callStarted(m_peer, method);
        m_tracked = true;
        readNext();
    }

    void OnReadDone(bool ok) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_reading = false;
            if (m_cancelled) {
                finishCutOff();
                return;
            }
            if (m_failed) {
                m_end->finish(m_failure);
                return;
            }
        }
        if (!ok) {
            checkHalfClosed();
            return;
        }
        grpc::Status status;
        // Once a chunk is queued, the writer may start the next read itself: only this
        // local tells whether to.
        bool mayRead = true;
        CChunkWriter::CChunk data;
        if (!m_path.empty() && DecodeDataChunk(m_raw, data.slices, data.pieces)) {
            status = appendData(std::move(data), mayRead);
        } else if (!ParseRaw(m_raw, m_chunk)) {
            fail(m_core->malformed(m_peer, m_method.c_str()));
            return;
        } else if (m_path.empty()) {
            status = beginFile();
        } else if (m_chunk.has_header()) {
            status = grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "The header was sent twice");
        } else {
            status = appendData(CChunkWriter::ofBytes(std::move(*m_chunk.mutable_data())), mayRead);
        }
        if (!status.ok()) {
            fail(status);
            return;
        }
        if (mayRead)
            readNext();
    }

    void OnSendInitialMetadataDone(bool ok) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_checking = false;
            if (!ok || m_cancelled) {
                finishCutOff();
                return;
            }
            if (m_failed) {
                m_end->finish(m_failure);
                return;
            }
        }
        if (!m_writer) {
            complete();
        } else {
            // A failed write has ended the call already.
            m_writer->whenIdle([this](bool written) {
                if (written)
                    complete();
            });
        }
    }

    void OnCancel() override
    {
        m_core->guard().cancelled(m_peer);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled = true;
        // With a read or the half-close check outstanding, its completion ends the call.
        if (!m_reading && !m_checking)
            finishCutOff();
    }

    // The writes still under way end first: the file is removed only after them.
    void OnDone() override
    {
        if (!m_writer) {
            cleanUp();
            return;
        }
        m_writer->discard();
        m_writer->whenIdle([this](bool) { cleanUp(); });
    }

private:
    // Data held by the writer before the stream is read on: a few chunks, so that the reads
    // of the next ones overlap the writes of these.
    static constexpr std::size_t kMaxHeldBytes = 2 * 1024 * 1024;

    void cleanUp()
    {
        closeFile();
        if (!m_handedOver && !m_path.empty()) {
            m_discard(m_path);
            if (!m_cutOff.empty())
                m_core->log().error("Receive file failed. Peer=" + m_peer + ", Method=" + m_method + ", FileName="
                                    + ValidUtf8(m_fileName) + ", ErrInfo=" + m_cutOff);
        }
        m_core->tempSpace().release(m_peer, m_reserved);
        if (m_tracked)
            m_core->peers().callEnded(m_peer);
        delete this;
    }

    // A read fails alike when the client half-closed its stream and when the call was
    // cancelled, its deadline passed or its connection broke; OnCancel may come only after.
    // Initial metadata goes out only on a stream still open towards the client: once that
    // is done, the end was the client's half-close.
    void checkHalfClosed()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_cancelled) {
                finishCutOff();
                return;
            }
            if (m_failed)
                return;
            m_checking = true;
        }
        this->StartSendInitialMetadata();
    }

    // With m_mutex held.
    void finishCutOff()
    {
        m_cutOff = std::chrono::system_clock::now() >= m_deadline
            ? "The call's deadline passed before the file was complete"
            : "The call was cancelled or its connection broke before the file was complete";
        m_end->finish(grpc::Status::CANCELLED);
    }

    // Also called by the writer when it has room again; never once the call is ending.
    void readNext()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_cancelled || m_failed || m_end->done())
                return;
            m_reading = true;
        }
        this->StartRead(&m_raw);
    }

    grpc::Status beginFile()
    {
        if (!m_chunk.has_header())
            return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "The first message must be the header");
        m_announced = m_chunk.header().size();
        m_fileName = m_chunk.header().file_name();
        if (m_announced > m_limit)
            return tooLarge();
        const grpc::Status space = reserveSpace(m_announced);
        if (!space.ok())
            return space;
        std::string path;
        const grpc::Status status = m_begin(m_chunk, path);
        if (!status.ok())
            return status;
        m_path = path;
        m_fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_core->log().error("Cannot create received file. File=" + m_path + ", ErrInfo=" + ErrnoText(errno));
            return grpc::Status(grpc::StatusCode::INTERNAL, "Cannot store the received file");
        }
        // The announced size's blocks in one go (the space is reserved already), taken by the
        // writer: the streams' thread must not wait for the disk.
        m_writer = std::make_shared<CChunkWriter>(
            m_fd, kMaxHeldBytes, m_core->writers(),
            CChunkWriter::CEvents {[this] { readNext(); }, [this](int err) { writeFailed(err); }}, m_announced);
        return grpc::Status::OK;
    }

    // Queues the data of one chunk for the writer; mayRead tells whether it has room for
    // the next one (when not, it starts the next read itself).
    grpc::Status appendData(CChunkWriter::CChunk data, bool& mayRead)
    {
        std::size_t size = 0;
        for (const iovec& piece : data.pieces)
            size += piece.iov_len;
        if (size > kUploadPieceBytes)
            return pieceTooLarge(size);
        m_received += size;
        if (m_received > m_limit)
            return tooLarge();
        if (m_received > m_reserved) {
            const grpc::Status space = reserveSpace(m_received - m_reserved);
            if (!space.ok())
                return space;
        }
        mayRead = m_writer->push(std::move(data));
        return grpc::Status::OK;
    }

    // On the writer's thread: the call ends now, or with the completion of what is outstanding.
    void writeFailed(int err)
    {
        m_core->log().error("Cannot write received file. File=" + m_path + ", ErrInfo=" + ErrnoText(err));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failed = true;
        m_failure = grpc::Status(grpc::StatusCode::INTERNAL, "Cannot store the received file");
        if (!m_reading && !m_checking && !m_cancelled)
            m_end->finish(m_failure);
    }

    grpc::Status reserveSpace(std::uint64_t bytes)
    {
        std::string whyNot;
        if (m_core->tempSpace().reserve(m_peer, bytes, whyNot)) {
            m_reserved += bytes;
            return grpc::Status::OK;
        }
        m_core->log().warning("Upload refused: no temporary space left. Peer=" + m_peer + ", Method=" + m_method
                              + ", ErrInfo=" + whyNot);
        return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, whyNot);
    }

    grpc::Status tooLarge() const
    {
        m_core->log().warning("Upload refused: larger than the limit. Peer=" + m_peer + ", Method=" + m_method
                              + ", Limit=" + std::to_string(m_limit));
        return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED,
                            "File is larger than the upload limit of " + std::to_string(m_limit) + " bytes");
    }

    grpc::Status pieceTooLarge(std::size_t bytes) const
    {
        m_core->log().warning("Upload refused: a data message larger than the limit. Peer=" + m_peer + ", Method="
                              + m_method + ", Bytes=" + std::to_string(bytes)
                              + ", Limit=" + std::to_string(kUploadPieceBytes));
        return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED,
                            "A data message is larger than " + std::to_string(kUploadPieceBytes) + " bytes");
    }

    void complete()
    {
        if (m_path.empty()) {
            fail(grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "The stream carried no header"));
            return;
        }
        // Closed before the handover, so that the worker gets a finished file; close can also
        // report a write that failed late.
        if (!closeFile()) {
            fail(grpc::Status(grpc::StatusCode::INTERNAL, "Cannot store the received file"));
            return;
        }
        if (m_announced != 0 && m_announced != m_received) {
            fail(grpc::Status(grpc::StatusCode::INVALID_ARGUMENT,
                              "Received " + std::to_string(m_received) + " bytes, the header announced "
                                  + std::to_string(m_announced)));
            return;
        }
        // From here the task, or the refusal below, discards the file instead of OnDone. The task
        // gets copies and not this, since a cancel may end the call and delete the receiver while
        // the task waits its turn.
        m_handedOver = true;
        auto core = m_core;
        auto end = m_end;
        grpc::ByteBuffer* reply = m_reply;
        const std::string path = m_path;
        const auto work = m_complete;
        const auto discard = m_discard;
        const grpc::Status admitted = core->runInTurn(
            [core, end, reply, path, work, discard, connected = m_connected] {
                // Waited for on the worker, because a gRPC thread must not block.
                connected.wait();
                // No work starts for a call that has already ended; finish then has no effect.
                if (end->done() || core->stopping()) {
                    discard(path);
                    end->finish(grpc::Status(grpc::StatusCode::UNAVAILABLE, "Server stopping"));
                    return;
                }
                Reply answer;
                FinishWithReply(*end, work(path, answer), answer, reply);
            },
            0, m_peer, m_method.c_str());
        if (!admitted.ok()) {
            discard(path);
            end->finish(admitted);
        }
    }

    void fail(const grpc::Status& status) { m_end->finish(status); }

    bool closeFile()
    {
        if (m_fd < 0)
            return true;
        const bool ok = close(m_fd) == 0;
        // Forgotten even when close fails, since the number may already be reused. A later call,
        // as from OnDone, then does nothing.
        m_fd = -1;
        return ok;
    }

    std::shared_ptr<CServerCore> m_core;
    const std::string m_peer;
    const std::string m_method;
    grpc::ByteBuffer* m_reply;
    const Begin m_begin;
    const Complete m_complete;
    const Discard m_discard;
    const std::shared_ptr<CFinishOnce> m_end;
    const std::uint64_t m_limit;
    const std::chrono::system_clock::time_point m_deadline;
    std::shared_future<void> m_connected;
    bool m_tracked = false;

    // One at a time touches these: the reaction to a read or to the half-close check, or the
    // writer calling back (each is started by the one before); m_cutOff is written with
    // m_mutex held, also by OnCancel.
    grpc::ByteBuffer m_raw;
    Chunk m_chunk;
    std::shared_ptr<CChunkWriter> m_writer; // from the header on
    std::string m_path;
    std::string m_fileName; // the client's name of the file
    std::string m_cutOff;   // why the stream ended before it was complete
    int m_fd = -1;
    std::uint64_t m_announced = 0;
    std::uint64_t m_received = 0;
    std::uint64_t m_reserved = 0; // of the temporary space
    bool m_handedOver = false;

    std::mutex m_mutex;
    bool m_reading = false;   // guarded by m_mutex
    bool m_checking = false;  // guarded by m_mutex; the half-close check is outstanding
    bool m_cancelled = false; // guarded by m_mutex
    bool m_failed = false;    // guarded by m_mutex; a write failed with m_failure
    grpc::Status m_failure;   // guarded by m_mutex
};

} // namespace orlo
