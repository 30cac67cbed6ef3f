/*
 * Writes pushed chunks to one descriptor in order. push and whenIdle queue work and call
 * startLocked, which hands drain to the pool only if no thread is draining already. drain empties
 * the chunk queue before it runs each waiter, and clears m_busy under the lock that found both
 * queues empty, so later work starts a new drain. Writes and callbacks run with m_mutex released.
 */
#include "ChunkWriter.h"

#include "RawChunk.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <climits>
#include <fcntl.h>
#include <linux/falloc.h>
#include <unistd.h>

namespace orlo {

namespace {

struct CBusyWriters {
    std::mutex mutex;
    std::condition_variable idle;
    int count = 0; // guarded by mutex
};

CBusyWriters& BusyWriters()
{
    static CBusyWriters busy;
    return busy;
}

} // namespace

void CChunkWriter::busyChanged(int change)
{
    CBusyWriters& busy = BusyWriters();
    std::lock_guard<std::mutex> lock(busy.mutex);
    busy.count += change;
    if (busy.count == 0)
        busy.idle.notify_all();
}

bool CChunkWriter::waitAllIdle(std::chrono::milliseconds timeout)
{
    CBusyWriters& busy = BusyWriters();
    std::unique_lock<std::mutex> lock(busy.mutex);
    return busy.idle.wait_for(lock, timeout, [&busy] { return busy.count == 0; });
}

CChunkWriter::CChunkWriter(int fd, std::size_t maxHeldBytes, CWorkerPool& pool, CEvents events,
                           std::uint64_t preallocate)
    : m_fd(fd)
    , m_maxHeldBytes(maxHeldBytes)
    , m_pool(pool)
    , m_events(std::move(events))
    , m_preallocate(preallocate)
{
}

CChunkWriter::CChunk CChunkWriter::ofBytes(std::string bytes)
{
    CChunk chunk;
    chunk.bytes = std::make_unique<std::string>(std::move(bytes));
    // The string lives on the heap, so this pointer stays valid when the chunk is moved; a short
    // string held by value would move its characters too.
    chunk.pieces.push_back({&(*chunk.bytes)[0], chunk.bytes->size()});
    return chunk;
}

std::size_t CChunkWriter::heldBy(const CChunk& chunk)
{
    std::size_t size = kChunkCost;
    for (const iovec& piece : chunk.pieces)
        size += piece.iov_len;
    return size;
}

bool CChunkWriter::push(CChunk chunk)
{
    const std::size_t size = heldBy(chunk);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_failed || m_dropped)
        return false;
    m_heldBytes += size;
    m_queue.push_back(std::move(chunk));
    // The chunk that reaches the bound is still queued. With a bound of 1000, two chunks of 300
    // bytes count 556 each: the first push returns true, the second (1112) false.
    m_stopped = m_heldBytes >= m_maxHeldBytes;
    // Taken before startLocked gives up the lock, after which drain may change m_stopped.
    const bool mayRead = !m_stopped;
    startLocked(lock);
    return mayRead;
}

void CChunkWriter::discard()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    dropQueueLocked();
    m_dropped = true;
}

void CChunkWriter::whenIdle(std::function<void(bool ok)> done)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_waiters.push_back(std::move(done));
    startLocked(lock);
}

void CChunkWriter::startLocked(std::unique_lock<std::mutex>& lock)
{
    const bool start = !m_busy;
    m_busy = true;
    lock.unlock();
    if (!start)
        return;
    // Counted before posting, so that waitAllIdle also waits for a drain that has not begun.
    busyChanged(1);
    // The last waiter may end the owner's life; the writer stays until drain() returns.
    std::shared_ptr<CChunkWriter> self = shared_from_this();
    // When the pool refuses, the callbacks and waiters run inside push or whenIdle, before these
    // return.
    if (m_pool.post([self] { self->drain(); }) != CWorkerPool::Admission::Accepted)
        drain();
}

void CChunkWriter::drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (!m_queue.empty()) {
            writeFrontLocked(lock);
        } else if (!m_waiters.empty()) {
            // Taken out before unlocking, as whenIdle may add to m_waiters while done runs; m_busy
            // is still set, so such a call only queues.
            const std::function<void(bool)> done = std::move(m_waiters.front());
            m_waiters.pop_front();
            const bool ok = !m_failed && !m_dropped;
            lock.unlock();
            done(ok);
            lock.lock();
        } else {
            break;
        }
    }
    m_busy = false;
    lock.unlock();
    busyChanged(-1);
}

void CChunkWriter::writeFrontLocked(std::unique_lock<std::mutex>& lock)
{
    CChunk chunk = std::move(m_queue.front());
    m_queue.pop_front();
    const std::size_t size = heldBy(chunk);
    lock.unlock();
    if (m_preallocate > 0) {
        // The result is not needed: where this fails, the writes allocate their blocks themselves.
        fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(m_preallocate));
        m_preallocate = 0;
    }
    const int err = write(chunk.pieces);
    chunk = CChunk();
    lock.lock();
    m_heldBytes -= size;
    if (err != 0) {
        m_failed = true;
        // Cleared so that no onRoom follows a failure.
        m_stopped = false;
        dropQueueLocked();
        lock.unlock();
        m_events.onFailed(err);
        lock.lock();
        return;
    }
    // Checked anew because push or discard may have run during the write.
    if (m_stopped && m_heldBytes < m_maxHeldBytes && !m_failed && !m_dropped) {
        m_stopped = false;
        lock.unlock();
        m_events.onRoom();
        lock.lock();
    }
}

void CChunkWriter::dropQueueLocked()
{
    // A chunk being written has left the queue, so writeFrontLocked subtracts its bytes itself.
    for (const CChunk& chunk : m_queue)
        m_heldBytes -= heldBy(chunk);
    m_queue.clear();
}

int CChunkWriter::write(std::vector<iovec>& pieces) const
{
    for (std::size_t first = 0; first < pieces.size();) {
        const std::size_t count = std::min<std::size_t>(pieces.size() - first, IOV_MAX);
        const ssize_t n = writev(m_fd, pieces.data() + first, static_cast<int>(count));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // Taking nothing from a non-empty piece could repeat forever, so it counts as an error.
        if (n == 0 && pieces[first].iov_len > 0)
            return EIO;
        first = AdvancePieces(pieces, first, static_cast<std::size_t>(n));
    }
    return 0;
}

} // namespace orlo
