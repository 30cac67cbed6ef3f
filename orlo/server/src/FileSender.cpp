/*
 * Streams one file to a gRPC client. The constructor checks access and queues a task in which
 * prepare picks the file; a header goes out first, then each finished write sends the chunk that
 * was read meanwhile. Two buffers alternate: gRPC holds m_written while m_next is filled. Threads
 * share the state under the guard's mutex, which is released before StartWrite or Finish. Setting
 * m_finished ends the call, and OnDone then closes the file, reports to onEnd and deletes the
 * object.
 */
#include "FileSender.h"

#include "RawChunk.h"
#include "RawMessage.h"
#include "ServerUtil.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlo {

CFileSender::CFileSender(std::shared_ptr<CServerCore> core, CStreamCall& call, const char* method,
                         const grpc::ByteBuffer* rawRequest, std::shared_ptr<grpc::protobuf::MessageLite> request,
                         Prepare prepare)
    : CStreamReactor(call)
    , m_core(std::move(core))
    , m_peer(PlainPeer(call.context()->peer()))
{
    grpc::Status access = m_core->checkAccess(*call.context(), method);
    // A missing request buffer counts as malformed, so rawRequest can be dereferenced further
    // down.
    if (access.ok() && (!rawRequest || !ParseRaw(*rawRequest, *request)))
        access = m_core->malformed(m_peer, method);
    if (!access.ok()) {
        m_finished = true;
        Finish(access);
        return;
    }
    std::shared_future<void> connected = m_core->peers().callStarted(m_peer, method);
    // Pairs callStarted with callEnded in OnDone; calls turned away above never reach either.
    m_tracked = true;
    m_guard->sender = this;
    auto run = m_core;
    auto guard = m_guard;
    // The task captures the guard and not this, because the call may be deleted before its turn
    // comes.
    const grpc::Status admitted = m_core->runInTurn(
        [guard, core = run, prepare, connected, request] {
            connected.wait();
            CSource source;
            grpc::Status status(grpc::StatusCode::UNAVAILABLE, "Server stopping");
            if (!core->stopping())
                status = prepare(source);
            prepared(guard, status, std::move(source));
        },
        rawRequest->Length(), m_peer, method);
    if (!admitted.ok()) {
        std::unique_lock<std::mutex> lock(m_mutex);
        finishLocked(lock, admitted);
    }
}

void CFileSender::prepared(const std::shared_ptr<CGuard>& guard, const grpc::Status& status, CSource source)
{
    std::unique_lock<std::mutex> lock(guard->mutex);
    // The source never reaches m_source here, so OnDone cannot report it and onEnd has to be
    // called now, outside the lock.
    if (!guard->sender) {
        lock.unlock();
        if (source.onEnd)
            source.onEnd(false);
        return;
    }
    guard->sender->preparedLocked(lock, status, std::move(source));
}

void CFileSender::preparedLocked(std::unique_lock<std::mutex>& lock, const grpc::Status& status, CSource source)
{
    if (m_finished) {
        // Cancelled while the host was asked; the call is gone or going.
        lock.unlock();
        if (source.onEnd)
            source.onEnd(false);
        return;
    }
    // Stored before the status is looked at, so that OnDone runs onEnd for a failed prepare too.
    m_source = std::move(source);
    m_haveSource = true;
    if (!status.ok()) {
        finishLocked(lock, status);
        return;
    }
    orlo::v1::FileHeader* header = m_header.mutable_header();
    *header->mutable_answer() = m_source.answer;
    header->set_name(ValidUtf8(m_source.name));
    if (m_source.answer.ok())
        openSource(*header);
    writeHeaderLocked(lock);
}

void CFileSender::writeHeaderLocked(std::unique_lock<std::mutex>& lock)
{
    m_written.Clear();
    if (!SerializeRaw(m_header, m_written)) {
        finishLocked(lock, grpc::Status(grpc::StatusCode::INTERNAL, "Cannot serialize the answer"));
        return;
    }
    // Without an open file the header is the only message. Otherwise the first chunk is read while
    // the header is being written.
    if (m_fd >= 0)
        readAheadLocked();
    startWriteLocked(lock);
}

void CFileSender::readAheadLocked()
{
    m_ahead = Ahead::Reading;
    auto guard = m_guard;
    const auto read = [guard] {
        std::unique_lock<std::mutex> lock(guard->mutex);
        if (guard->sender)
            guard->sender->readNextLocked(lock);
    };
    // The writer threads are never stopped before their work is done.
    if (m_core->writers().post(read) != CWorkerPool::Admission::Accepted) {
        // Read right here when the pool takes no task. The caller holds the mutex and starts the
        // write itself, so running the lambda would deadlock and readNextLocked would send too
        // early.
        grpc::Status status;
        m_ahead = readData(status) ? Ahead::Ready : Ahead::End;
        m_readStatus = status;
    }
}

void CFileSender::readNextLocked(std::unique_lock<std::mutex>& lock)
{
    grpc::Status status;
    m_ahead = readData(status) ? Ahead::Ready : Ahead::End;
    m_readStatus = status;
    // A write that came back meanwhile waits for this piece.
    if (!m_finished && !m_writing)
        sendNextLocked(lock);
}

void CFileSender::sendNextLocked(std::unique_lock<std::mutex>& lock)
{
    // End stands for both the end of the file and a read error; only the first leaves m_readStatus
    // OK and makes the transfer complete.
    if (m_ahead == Ahead::End) {
        m_complete = m_readStatus.ok();
        finishLocked(lock, m_readStatus);
        return;
    }
    // m_next must be emptied before reading ahead, which may fill it again before it returns.
    m_written.Swap(&m_next);
    m_next.Clear();
    readAheadLocked();
    startWriteLocked(lock);
}

void CFileSender::startWriteLocked(std::unique_lock<std::mutex>& lock)
{
    // Set before unlocking: a reader waiting for the mutex would otherwise start a second write,
    // and OnCancel would finish the call under this one.
    m_writing = true;
    lock.unlock();
    StartWrite(&m_written);
}

void CFileSender::openSource(orlo::v1::FileHeader& header)
{
    m_fd = open(m_source.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    std::string refused;
    if (m_fd < 0 || fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_core->log().error("Cannot open file to send. File=" + m_source.path + ", ErrInfo=" + ErrnoText(errno));
        refused = "Cannot open file " + ValidUtf8(m_source.path);
    } else if (!(refused = refusalOf(m_fd)).empty()) {
        m_core->log().warning("File not sent. Peer=" + m_peer + ", File=" + ValidUtf8(m_source.path)
                              + ", ErrInfo=" + refused);
    } else if (st.st_size == 0 && !readUnsized(refused)) {
        m_core->log().error("Cannot read file to send. File=" + m_source.path + ", ErrInfo=" + refused);
    }
    if (!refused.empty()) {
        header.mutable_answer()->set_ok(false);
        header.mutable_answer()->set_err_info(refused);
        if (m_fd >= 0)
            close(m_fd);
        // Makes OnWriteDone end the stream after the header, and keeps OnDone from closing the
        // descriptor again.
        m_fd = -1;
        return;
    }
    header.set_size(m_haveUnsized ? m_unsized.size() : static_cast<std::uint64_t>(st.st_size));
}

std::string CFileSender::refusalOf(int fd) const
{
    std::string refused = m_source.refusal ? m_source.refusal(fd) : std::string();
    // The path was checked before it was opened here: a link put in its place meanwhile leads
    // elsewhere, so what was opened is what counts.
    if (refused.empty() && OpenedPath(fd) != m_source.path)
        refused = kChangedSinceChecked;
    return refused;
}

bool CFileSender::readUnsized(std::string& errInfo)
{
    char buffer[kChunkBytes];
    for (;;) {
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            errInfo = "Cannot read the file";
            return false;
        }
        if (n == 0)
            break;
        // Checked before appending, and the limit itself is allowed: 16777216 bytes pass, one more
        // is refused.
        if (m_unsized.size() + static_cast<std::size_t>(n) > kMaxUnsizedBytes) {
            errInfo = "File without a size is larger than " + std::to_string(kMaxUnsizedBytes) + " bytes";
            return false;
        }
        m_unsized.append(buffer, static_cast<std::size_t>(n));
    }
    m_haveUnsized = true;
    return true;
}

void CFileSender::OnWriteDone(bool ok)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_writing = false;
    if (m_finished)
        return;
    if (!ok) {
        finishLocked(lock, grpc::Status(grpc::StatusCode::UNAVAILABLE, "Stream broken"));
        return;
    }
    // The refusal travelled in the header's answer, so the stream itself ends with OK.
    if (m_fd < 0) {
        finishLocked(lock, grpc::Status::OK);
        return;
    }
    // While the read is still running nothing is sent; readNextLocked sees m_writing cleared and
    // continues from there.
    if (m_ahead != Ahead::Reading)
        sendNextLocked(lock);
}

bool CFileSender::readData(grpc::Status& status)
{
    std::unique_ptr<char[]> buffer(new char[kChunkPrefixRoom + kChunkBytes]);
    char* data = buffer.get() + kChunkPrefixRoom;
    std::size_t length = 0;
    if (m_haveUnsized) {
        // For example, 150000 bytes go out as 65536, 65536 and 18928; the next length is 0, which
        // ends the stream.
        length = std::min(kChunkBytes, m_unsized.size() - m_unsizedSent);
        std::memcpy(data, m_unsized.data() + m_unsizedSent, length);
        m_unsizedSent += length;
    } else {
        ssize_t n = 0;
        do {
            n = read(m_fd, data, kChunkBytes);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            m_core->log().error("Cannot read file to send. File=" + m_source.path + ", ErrInfo=" + ErrnoText(errno));
            status = grpc::Status(grpc::StatusCode::INTERNAL, "Cannot read the file");
            return false;
        }
        length = static_cast<std::size_t>(n);
    }
    // Status stays OK here, which is how the callers tell the end of the file from a failed read.
    if (length == 0)
        return false;
    m_next = EncodeDataChunk(buffer.release(), length);
    return true;
}

void CFileSender::OnCancel()
{
    m_core->guard().cancelled(m_peer);
    std::unique_lock<std::mutex> lock(m_mutex);
    // A write in flight fails now and ends the call from OnWriteDone.
    if (!m_writing && !m_finished)
        finishLocked(lock, grpc::Status::CANCELLED);
}

// Unlocks first because OnDone may follow Finish at once, take the same mutex and delete the
// object. Callers must not touch members afterwards.
void CFileSender::finishLocked(std::unique_lock<std::mutex>& lock, const grpc::Status& status)
{
    m_finished = true;
    lock.unlock();
    Finish(status);
}

void CFileSender::OnDone()
{
    std::function<void(bool)> onEnd;
    bool complete = false;
    {
        // This scope ends before onEnd and the delete: the callback runs unlocked, and the mutex
        // may be destroyed together with the object.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_guard->sender = nullptr;
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        if (m_haveSource)
            onEnd = m_source.onEnd;
        complete = m_complete;
    }
    if (onEnd)
        onEnd(complete);
    if (m_tracked)
        m_core->peers().callEnded(m_peer);
    delete this;
}

} // namespace orlo
