#pragma once

#include "RetentiveStore.h"

#include <QJsonObject>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Writes the retentive store behind the NC's back, on a thread of its own, so
// that the thread that changes the NC never waits for the disk. Only the
// newest content counts: content handed over while a write runs replaces what
// still waits, and is written next.
class CRetentiveWriter final {
public:
    CRetentiveWriter() = default;
    ~CRetentiveWriter();
    CRetentiveWriter(const CRetentiveWriter&) = delete;
    CRetentiveWriter& operator=(const CRetentiveWriter&) = delete;

    void submit(const CRetentiveStore& store, QJsonObject data);
    // Blocks until everything handed over is written.
    void finish();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::pair<CRetentiveStore, QJsonObject>> m_pending;
    bool m_writing = false;
    bool m_quit = false;
    std::thread m_thread;
};
