#include "DiscardedFiles.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <unistd.h>

CDiscardedFiles::~CDiscardedFiles()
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

bool CDiscardedFiles::setUp(const QString& folder)
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return false;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
    m_folder = QFile::encodeName(dir.absolutePath());
    return true;
}

bool CDiscardedFiles::take(const QString& path)
{
    if (m_folder.isEmpty())
        return false;
    QByteArray taken;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        taken = m_folder + '/' + QByteArray::number(m_count++);
    }
    if (std::rename(QFile::encodeName(path).constData(), taken.constData()) != 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_taken.push_back(std::move(taken));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_changed.notify_all();
    return true;
}

void CDiscardedFiles::finish()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_taken.empty() && !m_removing; });
}

void CDiscardedFiles::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || !m_taken.empty(); });
        if (m_taken.empty())
            return;
        const QByteArray taken = std::move(m_taken.front());
        m_taken.pop_front();
        m_removing = true;
        lock.unlock();
        ::unlink(taken.constData());
        lock.lock();
        m_removing = false;
        m_changed.notify_all();
    }
}
