#pragma once

#include "VncExport.h"

#include <QtGlobal>

// Copies the content of one open file into another, every byte of it. The
// target's blocks are taken in one go first (fallocate, the size left to what
// is written), the content goes through buffers of 1 MiB, and a large file is
// copied as two halves on two threads: ext4 lets only one writer into a file at
// a time, but one half's reads run while the other half is written. On ext4
// that is the fastest copy measured here (copy_file_range and sendfile, which
// move page by page through a pipe, took about a fifth longer than one thread
// with buffers, and that one about half as long again as two).
class VNC_EXPORT CFileCopy final {
public:
    // Copies the first size bytes of in to out, both at offset 0 (out empty).
    // False when a read or write failed or in ended before size bytes.
    static bool copyBytes(int in, int out, qint64 size);
    // The same, sharing the extents instead where the file system can (a
    // reflink: a copy of its own as well, that copies nothing).
    static bool copy(int in, int out, qint64 size);

private:
    // [from, to) of in onto the same offsets of out.
    static bool copyRange(int in, int out, qint64 from, qint64 to);
};
