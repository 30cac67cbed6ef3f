/*
 * Hands content from submit to a worker thread through the single slot m_pending, guarded with the
 * flags by m_mutex; run empties the slot and saves, and finish waits for both slot and write.
 */
#include "RetentiveWriter.h"

#include <QDebug>

CRetentiveWriter::~CRetentiveWriter()
{
    finish();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CRetentiveWriter::submit(const CRetentiveStore& store, QJsonObject data)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.emplace(store, std::move(data));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_changed.notify_all();
}

void CRetentiveWriter::finish()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending && !m_writing; });
}

void CRetentiveWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || m_pending; });
        // Quitting ends the loop only when nothing is pending.
        if (!m_pending)
            return;
        const auto [store, data] = std::move(*m_pending);
        m_pending.reset();
        m_writing = true;
        // Unlocked while saving, so that submit does not wait for the disk.
        lock.unlock();
        QString errInfo;
        if (!store.save(data, errInfo))
            qWarning().noquote() << errInfo;
        lock.lock();
        m_writing = false;
        m_changed.notify_all();
    }
}
