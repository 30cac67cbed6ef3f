#pragma once

#include "BackgroundWork.h"
#include "RetentiveStore.h"

#include <QJsonObject>

#include <mutex>
#include <optional>

// Writes the retentive store behind the NC's back, on a thread of its own, so
// that the thread that changes the NC never waits for the disk. Only the
// newest content counts: content handed over while a write runs replaces what
// still waits, and is written next.
class CRetentiveWriter final {
public:
    CRetentiveWriter() = default;
    CRetentiveWriter(const CRetentiveWriter&) = delete;
    CRetentiveWriter& operator=(const CRetentiveWriter&) = delete;

    void submit(const CRetentiveStore& store, QJsonObject data);
    // Blocks until everything handed over is written.
    void finish();

private:
    void writeNewest();

    std::mutex m_mutex;
    std::optional<std::pair<CRetentiveStore, QJsonObject>> m_pending; // guarded by m_mutex
    // Last: its destructor still writes what waits, which needs the members above.
    CBackgroundWork m_writes;
};
