#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Removes the old content of files that a move replaced, behind the caller's back: freeing
// the pages of a file of some MiB takes milliseconds. The file is first renamed into a folder
// of its own, then a thread of its own removes it. What is left from a run that ended early
// goes at the next set-up.
class CDiscardedFiles final {
public:
    CDiscardedFiles() = default;
    // Removes what is still held, then ends the thread.
    ~CDiscardedFiles();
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
    void run();

    QByteArray m_folder; // encoded; empty before setUp
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_taken;     // guarded by m_mutex
    unsigned long long m_count = 0;     // guarded by m_mutex; names handed out
    bool m_removing = false;            // guarded by m_mutex
    bool m_quit = false;                // guarded by m_mutex
    std::thread m_thread;
};
