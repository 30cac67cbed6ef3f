#pragma once

#include "orlo.pb.h"

#include <mutex>
#include <string>
#include <vector>

namespace orlo {

class CServerLog;

// The journal folder as clients see it: every finished journal file directly
// in it is one that no client has received yet; received ones move to its
// "sent" subfolder. Kept on disk, so a restart forgets nothing.
class CJournalStore final {
public:
    CJournalStore(std::string folder, CServerLog& log);

    std::vector<orlo::v1::JournalInfo> list() const;
    // The path of a listed journal; false (with the reason) for a name that is
    // not a plain file name or not listed.
    bool pathOf(const std::string& name, std::string& path, std::string& errInfo) const;
    // Whether path lies directly in the journal folder.
    bool holds(const std::string& path) const;
    void markReceived(const std::string& name);

private:
    static bool isUnfinished(const std::string& name);

    const std::string m_folder;
    CServerLog& m_log;
    mutable std::mutex m_mutex; // serialises moves with listings
};

} // namespace orlo
