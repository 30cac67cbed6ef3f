#pragma once

#include "RawMessage.h"
#include "ServerCore.h"
#include "StreamCall.h"
#include "StreamReactor.h"
#include "orlo.pb.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace orlo {

// A server stream of one file: a header with the answer, then the content in
// chunks, one write at a time. A task on a worker first finds the file.
class CFileSender final : public CStreamReactor {
public:
    static constexpr const char* kChangedSinceChecked = "File changed after it was checked";

    struct CSource {
        orlo::v1::Answer answer;
        // File to send when answer.ok: the real path (no link in it) that was checked. Only
        // a file that is still there when opened is sent.
        std::string path;
        std::string name;  // name in the header
        // Once the stream is over: complete tells whether every byte went out.
        // Runs on the streams' thread: must not block.
        std::function<void(bool complete)> onEnd;
        // Asked about the opened file before anything of it is sent: a non-empty
        // text refuses it with that text.
        std::function<std::string(int fd)> refusal;
    };
    // On a worker; a non-OK status ends the call with it (onEnd still runs).
    using Prepare = std::function<grpc::Status(CSource& source)>;

    // request is parsed from rawRequest (after the access check) before
    // prepare, which reads it, runs.
    CFileSender(std::shared_ptr<CServerCore> core, CStreamCall& call, const char* method,
                const grpc::ByteBuffer* rawRequest, std::shared_ptr<grpc::protobuf::MessageLite> request,
                Prepare prepare);

    void OnWriteDone(bool ok) override;
    void OnCancel() override;
    void OnDone() override;

private:
    static constexpr std::size_t kChunkBytes = 64 * 1024;
    // Files that report no size (/proc, /sys) are read whole first, so that the
    // header carries their real length; they are small.
    static constexpr std::size_t kMaxUnsizedBytes = 16 * 1024 * 1024;

    // The worker reaches the call through this; OnDone clears it, so a late
    // worker never touches a call that is gone.
    struct CGuard {
        std::mutex mutex;
        CFileSender* sender = nullptr; // guarded by mutex
    };

    static void prepared(const std::shared_ptr<CGuard>& guard, const grpc::Status& status, CSource source);
    void preparedLocked(std::unique_lock<std::mutex>& lock, const grpc::Status& status, CSource source);
    // Opens the source's file into m_fd (or m_unsized) and fills the header's size, or
    // refuses it in the header's answer.
    void openSource(orlo::v1::FileHeader& header);
    // Why the opened file is not to be sent; empty when it is.
    std::string refusalOf(int fd) const;
    bool readUnsized(std::string& errInfo);
    // Reads the next piece into m_next as a data chunk; false at the end of the file.
    bool readData(grpc::Status& status);
    // The piece after the one being written is read on a writer thread meanwhile, not in the
    // reaction on the streams' thread. readNextLocked runs there (with the lock held for the
    // read, so that OnDone waits for it before the file is closed); sendNextLocked writes the
    // piece read ahead, or ends the stream after the last.
    void readAheadLocked();
    void readNextLocked(std::unique_lock<std::mutex>& lock);
    void sendNextLocked(std::unique_lock<std::mutex>& lock);
    void finishLocked(std::unique_lock<std::mutex>& lock, const grpc::Status& status);
    // Writes m_header, then the chunks readData prepares; called with the lock, return
    // without it.
    void writeHeaderLocked(std::unique_lock<std::mutex>& lock);
    void startWriteLocked(std::unique_lock<std::mutex>& lock);

    std::shared_ptr<CServerCore> m_core;
    const std::string m_peer;
    bool m_tracked = false;

    const std::shared_ptr<CGuard> m_guard = std::make_shared<CGuard>();
    std::mutex& m_mutex = m_guard->mutex;
    CSource m_source;              // guarded by m_mutex
    bool m_haveSource = false;     // guarded by m_mutex
    int m_fd = -1;                 // guarded by m_mutex
    bool m_haveUnsized = false;    // guarded by m_mutex; content read whole into m_unsized
    std::string m_unsized;         // guarded by m_mutex
    std::size_t m_unsizedSent = 0; // guarded by m_mutex
    orlo::v1::FileChunk m_header;  // guarded by m_mutex; the first piece
    grpc::ByteBuffer m_written;    // guarded by m_mutex; the write in flight
    enum class Ahead { Reading, Ready, End };
    Ahead m_ahead = Ahead::End;    // guarded by m_mutex; the piece after m_written
    grpc::ByteBuffer m_next;       // guarded by m_mutex; read ahead (Ready)
    grpc::Status m_readStatus;     // guarded by m_mutex; why reading ended (End)
    bool m_writing = false;        // guarded by m_mutex
    bool m_finished = false;       // guarded by m_mutex
    bool m_complete = false;       // guarded by m_mutex
};

} // namespace orlo
