/*
 * Appends lines to one log file and turns that file into numbered or dated archives. A write
 * formats its line first, then takes the mutex and asks makeRoom, which may have archive rename
 * the file, prune old archives and reopen a fresh one. The private helpers take no lock
 * themselves: they rely on open or write holding it, since they share the file handle, its byte
 * count and its day. Nothing about archives is kept in memory; part numbers and pruning are worked
 * out from the folder's contents. Lines written before open are dropped.
 */
#include "ServerLog.h"

#include "ServerUtil.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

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

int DayNumber(const std::tm& local)
{
    // 28 May 2026 has tm_year 126 and tm_mon 4, giving 20260000 + 500 + 28 = 20260528.
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

int DayOf(std::time_t secs)
{
    std::tm local {};
    localtime_r(&secs, &local);
    return DayNumber(local);
}

struct LocalTime {
    std::string text; // yyyy-MM-dd hh:mm:ss.zzz
    int day = 0; // yyyyMMdd
};

// Text and day come from one clock reading, so a line's timestamp and the day it is filed under
// cannot disagree at midnight.
LocalTime LocalNow()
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
    return {buf, DayNumber(local)};
}

std::string ThreadIdText()
{
    char tid[24];
    // The kernel's thread id in hex, padded to four digits: 255 becomes 00ff.
    std::snprintf(tid, sizeof tid, "%04lx", static_cast<unsigned long>(syscall(SYS_gettid)));
    return tid;
}

struct ArchiveFile {
    std::string name;
    std::timespec modified {};
};

// The regular files of folder whose names match one of the patterns, in directory order.
std::vector<ArchiveFile> MatchingFiles(const std::string& folder, const std::vector<std::string>& patterns)
{
    std::vector<ArchiveFile> files;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return files;
    while (const dirent* entry = readdir(dir)) {
        const bool matches = std::any_of(patterns.begin(), patterns.end(), [entry](const std::string& pattern) {
            return fnmatch(pattern.c_str(), entry->d_name, 0) == 0;
        });
        struct stat info {};
        // lstat does not follow symbolic links, so a link is never listed, nor later pruned, as an
        // archive.
        if (matches && lstat((folder + "/" + entry->d_name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            files.push_back({entry->d_name, info.st_mtim});
    }
    closedir(dir);
    return files;
}

bool OlderThan(const ArchiveFile& a, const ArchiveFile& b)
{
    return a.modified.tv_sec != b.modified.tv_sec ? a.modified.tv_sec < b.modified.tv_sec
                                                  : a.modified.tv_nsec < b.modified.tv_nsec;
}

} // namespace

CServerLog::CServerLog(long maxFileBytes)
    : m_maxFileBytes(maxFileBytes)
{
}

CServerLog::~CServerLog()
{
    if (m_file)
        std::fclose(m_file);
}

bool CServerLog::open(const std::string& filePath, std::string& errInfo)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stays set even when opening fails, so later writes try to open the file again.
    m_filePath = filePath;
    const std::size_t slash = filePath.find_last_of('/');
    const std::string name = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    m_baseName = name.substr(0, dot);
    m_suffix = dot == std::string::npos ? std::string() : name.substr(dot);
    m_archiveDir = (slash == std::string::npos ? std::string(".") : filePath.substr(0, slash)) + "/archives";
    struct stat info {};
    // Read before reopen can create the file. Lines left by an earlier run are thus archived under
    // the day they were last written.
    m_fileDay = stat(filePath.c_str(), &info) == 0 ? DayOf(info.st_mtime) : 0;
    if (!reopen()) {
        errInfo = "Cannot open log file " + filePath + " (" + ErrnoText(errno) + ")";
        return false;
    }
    pruneArchives();
    return true;
}

void CServerLog::write(Level level, const std::string& text)
{
    const LocalTime now = LocalNow();
    const std::string line = now.text + " | " + LevelText(level) + " | " + ThreadIdText() + " | "
        + Printable(text, kMaxTextBytes) + "\n";
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_filePath.empty() || !makeRoom(now.day, line.size()))
        return;
    std::fputs(line.c_str(), m_file);
    // Flushed line by line, so a crash of the process loses no line already written.
    std::fflush(m_file);
    m_fileBytes += static_cast<long>(line.size());
    m_fileDay = now.day;
}

bool CServerLog::makeRoom(int day, std::size_t lineBytes)
{
    const auto fits = [this, lineBytes] {
        // An empty file takes a line of any length; otherwise a line longer than the limit could
        // never be written.
        return m_fileBytes == 0 || m_fileBytes + static_cast<long>(lineBytes) <= m_maxFileBytes;
    };
    if (m_fileBytes > 0 && m_fileDay != day)
        archive(archivePath(m_fileDay, 0));
    else if (!fits())
        archive(archivePath(m_fileDay, nextPart(m_fileDay)));
    // A file that could not be moved aside takes no more: the disk stays bounded.
    return (m_file || reopen()) && fits();
}

bool CServerLog::archive(const std::string& archivePath)
{
    if (m_file)
        std::fclose(m_file);
    // Cleared so that a failed reopen leaves null, which makeRoom checks, and not a closed handle.
    m_file = nullptr;
    mkdir(m_archiveDir.c_str(), 0700);
    const bool moved = std::rename(m_filePath.c_str(), archivePath.c_str()) == 0;
    if (moved)
        pruneArchives();
    // Needed after a failed move too: logging then continues in the old file, with its size read
    // again.
    reopen();
    return moved;
}

// part 0: the day's archive; 1 and above: the parts the day's size bound cut off before.
std::string CServerLog::archivePath(int day, int part) const
{
    return m_archiveDir + "/" + m_baseName + "_" + std::to_string(day)
        + (part > 0 ? "_" + std::to_string(part) : std::string()) + m_suffix;
}

int CServerLog::nextPart(int day) const
{
    const std::string prefix = m_baseName + "_" + std::to_string(day) + "_";
    int highest = 0;
    for (const ArchiveFile& file : MatchingFiles(m_archiveDir, {prefix + "*" + m_suffix})) {
        int part = 0;
        // The pattern guarantees both prefix and suffix, so the subtraction cannot underflow;
        // "OrloNetServer_20260528_12.log" yields "12".
        const std::string number = file.name.substr(prefix.size(), file.name.size() - prefix.size() - m_suffix.size());
        if (ParseNumber(number, 1, part))
            highest = std::max(highest, part);
    }
    // Highest plus one, not a count: with parts 3 and 4 left after pruning, a count would give 3
    // and the rename would replace that archive.
    return highest + 1;
}

void CServerLog::pruneArchives() const
{
    const std::string day = m_baseName + "_????????";
    std::vector<ArchiveFile> files = MatchingFiles(m_archiveDir, {day + m_suffix, day + "_*" + m_suffix});
    if (files.size() <= static_cast<std::size_t>(kArchivesKept))
        return;
    // Renaming keeps the modification time, so this orders archives by their last line.
    std::stable_sort(files.begin(), files.end(), OlderThan);
    // With 32 archives, indexes 0 and 1 go and the newest 30 stay.
    for (std::size_t i = 0; i + kArchivesKept < files.size(); ++i)
        unlink((m_archiveDir + "/" + files[i].name).c_str());
}

bool CServerLog::reopen()
{
    m_file = std::fopen(m_filePath.c_str(), "ae");
    if (!m_file)
        return false;
    struct stat info {};
    // Content already in the file counts towards the size limit.
    m_fileBytes = fstat(fileno(m_file), &info) == 0 ? static_cast<long>(info.st_size) : 0;
    return true;
}

} // namespace orlo
