#pragma once

#include "WorkerPool.h"

#include <grpcpp/support/slice.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/uio.h>
#include <vector>

namespace orlo {

// Writes the chunks of one received file in their order on a thread of a pool shared by all
// files, so that the transport reads the next chunk while one is written (a reaction of a
// call that writes itself delays its next read until it returns). One thread at a time
// writes a file's queue. The bytes held (queued or being written) are bounded: past the bound
// the caller stops reading, and the writer tells it when there is room again.
class CChunkWriter final : public std::enable_shared_from_this<CChunkWriter> {
public:
    // The data of one chunk: pieces point into slices or into bytes, which keep them alive.
    struct CChunk {
        std::vector<grpc::Slice> slices;
        std::unique_ptr<std::string> bytes;
        std::vector<iovec> pieces;
    };
    struct CEvents {
        // A caller told to stop reading may read the next chunk now.
        std::function<void()> onRoom;
        // A write failed with errno err; later chunks are dropped. Called once.
        std::function<void(int err)> onFailed;
    };

    // What a queued chunk counts beyond its data (its pieces and place in the queue), so
    // that a stream of tiny chunks is bounded too.
    static constexpr std::size_t kChunkCost = 256;

    // fd is written and not owned; maxHeldBytes bounds what is held before the caller stops.
    // pool runs the writes (on the caller's thread when it refuses them); it outlives them.
    // preallocate: the bytes whose blocks the first write takes in one go, not page by page
    // as the writes come (the file's size stays that of what is written).
    CChunkWriter(int fd, std::size_t maxHeldBytes, CWorkerPool& pool, CEvents events, std::uint64_t preallocate = 0);

    static CChunk ofBytes(std::string bytes);

    // Queues the chunk; true when the caller may read the next one at once. When false,
    // onRoom follows once the bytes held are below the bound (not after a failure).
    bool push(CChunk chunk);
    // Drops what is queued; a write under way still ends.
    void discard();
    // Runs done(ok) once everything queued before it is written or dropped (ok: every byte
    // written), on the thread that wrote last or at once. Nothing else of the writer's
    // callers runs beside it.
    void whenIdle(std::function<void(bool ok)> done);

    // Waits until no writer of the process has work queued or under way, at most timeout:
    // a stopped server's calls end on the writer threads, and the library may be unloaded
    // after the stop. False when some are still busy.
    static bool waitAllIdle(std::chrono::milliseconds timeout);

private:
    // The count of busy writers of the process.
    static void busyChanged(int change);
    // Writes the queue out; the caller made this thread the writing one (m_busy).
    void drain();
    // Makes a thread the writing one unless one is; with the lock, returns without it.
    void startLocked(std::unique_lock<std::mutex>& lock);
    // Writes the first queued chunk with the lock released; a failure drops the rest.
    void writeFrontLocked(std::unique_lock<std::mutex>& lock);
    void dropQueueLocked();
    // errno's value when the write failed, else 0.
    int write(std::vector<iovec>& pieces) const;
    static std::size_t heldBy(const CChunk& chunk);

    const int m_fd;
    const std::size_t m_maxHeldBytes;
    CWorkerPool& m_pool;
    const CEvents m_events;
    std::uint64_t m_preallocate; // touched by the writing thread only

    std::mutex m_mutex;
    std::deque<CChunk> m_queue;                       // guarded by m_mutex
    std::deque<std::function<void(bool)>> m_waiters;  // guarded by m_mutex
    std::size_t m_heldBytes = 0;                      // guarded by m_mutex
    bool m_busy = false;                              // guarded by m_mutex; drain() runs or is posted
    bool m_stopped = false;                           // guarded by m_mutex; the caller waits for room
    bool m_failed = false;                            // guarded by m_mutex
    bool m_dropped = false;                           // guarded by m_mutex; discard() was called
};

} // namespace orlo
