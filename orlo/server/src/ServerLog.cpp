/*
 * Formats each message as one line of local time, level, thread id and text, and appends it to a
 * file that must first be opened with open(). One mutex covers writing, flushing and rotation, so
 * lines from several threads do not mix. Until the file is open, messages are dropped silently.
 */
#include "ServerLog.h"

#include "ServerUtil.h"

#include <chrono>
#include <ctime>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace orlo {

namespace {

const char* LevelText(CServerLog::Level level)
{
    switch (level) {
    case CServerLog::Level::Debug:
        return "DBG";
    case CServerLog::Level::Info:
        return "INF";
    case CServerLog::Level::Warning:
        return "WAR";
    case CServerLog::Level::Error:
        return "ERR";
    }
    return "INF";
}

std::string LocalTimeText()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    const long ms = static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local {};
    localtime_r(&secs, &local);
    char buf[40];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(buf + n, sizeof buf - n, ".%03ld", ms);
    return buf;
}

} // namespace

CServerLog::~CServerLog()
{
    if (m_file)
        std::fclose(m_file);
}

bool CServerLog::open(const std::string& filePath, std::string& errInfo)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_filePath = filePath;
    m_file = std::fopen(filePath.c_str(), "ae");
    if (!m_file) {
        errInfo = "Cannot open log file " + filePath + " (" + ErrnoText(errno) + ")";
        return false;
    }
    return true;
}

void CServerLog::write(Level level, const std::string& text)
{
    // The line is built before the lock is taken, so threads wait only for the file work. The
    // thread id has at least four hex digits: 300 gives "012c".
    const std::string line = LocalTimeText() + " | " + LevelText(level) + " | "
        + [] {
              char tid[24];
              std::snprintf(tid, sizeof tid, "%04lx", static_cast<unsigned long>(syscall(SYS_gettid)));
              return std::string(tid);
          }()
        + " | " + text + "\n";
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file)
        return;
    std::fputs(line.c_str(), m_file);
    std::fflush(m_file);
    rotateIfLarge();
}

void CServerLog::rotateIfLarge()
{
    // Needs m_mutex held and m_file open. The check follows the write, so the file can pass the
    // limit by its last line.
    if (std::ftell(m_file) < kRotateBytes)
        return;
    std::fclose(m_file);
    const std::string old = m_filePath + ".1";
    // Replaces an older ".1", so two files at most remain. If reopening fails, m_file is null and
    // write() drops later lines.
    std::rename(m_filePath.c_str(), old.c_str());
    m_file = std::fopen(m_filePath.c_str(), "ae");
}

} // namespace orlo
