#pragma once

#include "BackgroundWork.h"

#include <QByteArray>
#include <QString>

#include <atomic>

// Removes the old content of files that a move replaced, behind the caller's back: freeing
// the pages of a file of some MiB takes milliseconds. The file is first renamed into a folder
// of its own, then a thread of its own removes it. What is left from a run that ended early
// goes at the next set-up.
class CDiscardedFiles final {
public:
    CDiscardedFiles() = default;
    CDiscardedFiles(const CDiscardedFiles&) = delete;
    CDiscardedFiles& operator=(const CDiscardedFiles&) = delete;

    // folder: on the file system of the files to be replaced; created, and emptied of
    // what a former run left. False when it cannot be made (then nothing is held).
    bool setUp(const QString& folder);
    // Moves the file at path away, to be removed on the thread; false when it cannot
    // (another file system, no folder) and the file is still there.
    bool take(const QString& path);
    // Blocks until every released name is removed.
    void finish();

private:
    QByteArray m_folder; // encoded; empty before setUp
    std::atomic<unsigned long long> m_count {0}; // names handed out
    // Its end removes what is still held, then ends the thread.
    CBackgroundWork m_removal;
};
