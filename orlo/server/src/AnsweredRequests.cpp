/*
 * Trims a folder's answered request files: prune gathers the regular files whose suffix isAnswer
 * accepts, sorts them newest first and unlinks those past either limit. A folder that cannot be
 * opened ends the run without a log line.
 */
#include "AnsweredRequests.h"

#include "ServerLog.h"
#include "ServerUtil.h"

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orlo {

bool CAnsweredRequests::isAnswer(const std::string& name)
{
    // A shorter name would make size() - 4 wrap around and substr throw.
    if (name.size() < 4)
        return false;
    const std::string suffix = name.substr(name.size() - 4);
    return EqualsIgnoreCase(suffix, ".REC") || EqualsIgnoreCase(suffix, ".REP");
}

void CAnsweredRequests::prune(const std::string& folder, std::size_t keepCount, int keepDays, CServerLog& log)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::pair<std::time_t, std::string>> answers; // modified, path
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string path = folder + "/" + name;
        struct stat st {};
        // lstat does not follow links, so a symbolic link fails S_ISREG and stays.
        if (isAnswer(name) && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            answers.emplace_back(st.st_mtime, path);
    }
    closedir(dir);
    std::sort(answers.begin(), answers.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const std::time_t oldest = std::time(nullptr) - static_cast<std::time_t>(keepDays) * 24 * 3600;
    std::size_t removed = 0;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // Either limit suffices: with keepCount 100, index 100 goes however fresh it is. A failed
        // unlink is logged as kept.
        if ((i >= keepCount || answers[i].first < oldest) && unlink(answers[i].second.c_str()) == 0)
            ++removed;
    }
    if (removed > 0)
        log.info("Answered request files removed. Folder=" + folder + ", Removed=" + std::to_string(removed)
                 + ", Kept=" + std::to_string(answers.size() - removed));
}

} // namespace orlo
