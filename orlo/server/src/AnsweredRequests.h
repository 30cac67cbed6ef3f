#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace orlo {

class CServerLog;

// The host answers a request file in the request folder by renaming it: ".REC" kept after
// success, ".REP" failed, each with its whole content. Left alone they would fill the disk
// one request at a time; they are kept by count and by age, the newest first.
class CAnsweredRequests final {
public:
    static constexpr auto kPruneInterval = std::chrono::minutes(1);

    // Removes the answered files of folder beyond the keepCount newest and those older than
    // keepDays; files still to be answered are never touched.
    static void prune(const std::string& folder, std::size_t keepCount, int keepDays, CServerLog& log);

private:
    static bool isAnswer(const std::string& name);
};

} // namespace orlo
