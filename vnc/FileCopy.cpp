/*
 * Copies file content by sharing extents where the file system can, and otherwise by positioned
 * reads and writes. Both threads of a split copy work on the same two descriptors: pread and
 * pwrite carry their own offsets, so no shared file position has to be guarded.
 */
#include "FileCopy.h"

#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr qint64 BufferBytes = 1024 * 1024;
// Below this a second thread costs more than it saves.
constexpr qint64 SplitBytes = 8 * BufferBytes;

} // namespace

bool CFileCopy::copy(int in, int out, qint64 size)
{
    return ::ioctl(out, FICLONE, in) == 0 || copyBytes(in, out, size);
}

bool CFileCopy::copyBytes(int in, int out, qint64 size)
{
    ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, size);
    if (size < SplitBytes)
        return copyRange(in, out, 0, size);
    // The second half's pieces are buffer-aligned, as the first's.
    const qint64 half = size / 2 / BufferBytes * BufferBytes;
    // Set by the second thread and read only after join, so it needs no atomic. For 9.5 MiB half
    // is 4 MiB: this thread copies the first 4, the second one the other 5.5.
    bool secondCopied = false;
    std::thread second;
    try {
        second = std::thread([&] { secondCopied = copyRange(in, out, half, size); });
    } catch (const std::system_error&) {
        // No thread to be had: one copies it all.
        return copyRange(in, out, 0, size);
    }
    const bool firstCopied = copyRange(in, out, 0, half);
    second.join();
    return firstCopied && secondCopied;
}

bool CFileCopy::copyRange(int in, int out, qint64 from, qint64 to)
{
    // At least 1 byte, so an empty range still gets a valid buffer; its loop never runs and the
    // result is true.
    const auto bufferBytes = static_cast<std::size_t>(qBound<qint64>(1, to - from, BufferBytes));
    const std::unique_ptr<char[]> buffer(new char[bufferBytes]);
    for (qint64 offset = from; offset < to;) {
        const auto wanted = static_cast<std::size_t>(qMin<qint64>(static_cast<qint64>(bufferBytes), to - offset));
        const ssize_t n = ::pread(in, buffer.get(), wanted, offset);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the source ended before to, which counts as a failure.
        if (n <= 0)
            return false;
        // pwrite may take fewer bytes than offered, so the rest is offered again.
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::pwrite(out, buffer.get() + written, static_cast<std::size_t>(n - written),
                                       offset + written);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            written += w;
        }
        offset += n;
    }
    return true;
}
