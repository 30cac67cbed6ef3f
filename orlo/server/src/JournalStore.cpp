/*
 * Lists the finished journal files in a folder, turns client-given names into paths, and moves
 * journals out once a client has them. The disk is the only record: each listing reads the folder
 * anew, and a journal leaves the list by moving to "sent". One mutex keeps a move from happening
 * in the middle of a listing.
 */
#include "JournalStore.h"

#include "ServerLog.h"
#include "ServerUtil.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace orlo {

CJournalStore::CJournalStore(std::string folder, CServerLog& log)
    : m_folder(std::move(folder))
    , m_log(log)
{
}

// The size test comes first because the subtraction would wrap for names shorter than four
// characters. The ending counts in any letter case.
bool CJournalStore::isUnfinished(const std::string& name)
{
    // The host writes a journal as ".cnp" and renames it when complete.
    return name.size() >= 4 && EqualsIgnoreCase(name.substr(name.size() - 4), ".cnp");
}

std::vector<orlo::v1::JournalInfo> CJournalStore::list() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<orlo::v1::JournalInfo> journals;
    DIR* dir = opendir(m_folder.c_str());
    if (!dir)
        return journals;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Only regular files pass, which also leaves out the "sent" subfolder.
        struct stat st {};
        if (name.empty() || name[0] == '.' || isUnfinished(name)
            || stat((m_folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        orlo::v1::JournalInfo info;
        info.set_name(ValidUtf8(name));
        info.set_size(static_cast<std::uint64_t>(st.st_size));
        // Seconds and nanoseconds become milliseconds: 12 s and 345678901 ns give 12345.
        info.set_modified_unix_ms(static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
        journals.push_back(std::move(info));
    }
    closedir(dir);
    // Oldest first; the name settles equal times, so the order does not depend on readdir.
    std::sort(journals.begin(), journals.end(), [](const auto& a, const auto& b) {
        return a.modified_unix_ms() != b.modified_unix_ms() ? a.modified_unix_ms() < b.modified_unix_ms()
                                                            : a.name() < b.name();
    });
    return journals;
}

// Takes no lock, so the journal may still be moved after the path is returned.
bool CJournalStore::pathOf(const std::string& name, std::string& path, std::string& errInfo) const
{
    std::string whyNot;
    if (!IsPlainFileName(name, whyNot) || isUnfinished(name)) {
        errInfo = "Invalid journal name \"" + name + "\": " + (whyNot.empty() ? "not finished" : whyNot);
        return false;
    }
    path = m_folder + "/" + name;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        errInfo = "Journal not found: " + name;
        return false;
    }
    return true;
}

// Compares text only: with folder "/j", "/j/a" matches and "/j/sent/a" does not.
bool CJournalStore::holds(const std::string& path) const
{
    const std::size_t slash = path.find_last_of('/');
    return slash != std::string::npos && path.substr(0, slash) == m_folder;
}

void CJournalStore::markReceived(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string errInfo;
    const std::string path = m_folder + "/" + name;
    struct stat st {};
    // A journal already moved ends here quietly, so a repeated call does no harm.
    if (stat(path.c_str(), &st) != 0)
        return;
    if (MoveIntoFolder(path, m_folder + "/sent", errInfo))
        m_log.info("Journal received by a client. Journal=" + name);
    else
        m_log.error("Cannot mark journal as received. Journal=" + name + ", ErrInfo=" + errInfo);
}

} // namespace orlo
