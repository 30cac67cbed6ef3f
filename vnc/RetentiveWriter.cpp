/*
 * Passes the newest retentive content from the NC's thread to the background write: submit fills
 * one guarded slot, writeNewest empties it and saves.
 */
#include "RetentiveWriter.h"

#include <QDebug>

void CRetentiveWriter::submit(const CRetentiveStore& store, QJsonObject data)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A write already posted takes the newest content when it runs.
    const bool posted = m_pending.has_value();
    m_pending.emplace(store, std::move(data));
    if (!posted)
        m_writes.post([this] { writeNewest(); });
}

void CRetentiveWriter::finish()
{
    m_writes.finish();
}

void CRetentiveWriter::writeNewest()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_pending)
        return;
    const auto [store, data] = std::move(*m_pending);
    m_pending.reset();
    // Unlocked before the slow save, so that submit can refill the slot meanwhile and post another
    // write.
    lock.unlock();
    QString errInfo;
    if (!store.save(data, errInfo))
        qWarning().noquote() << errInfo;
}
