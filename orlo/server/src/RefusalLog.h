#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace orlo {

class CServerLog;

// Refusals as the log keeps them: the first refusal of a kind from one address
// is written as it is, the ones after it within the interval only counted, and
// one line per interval tells how many there were. An attack that is refused
// thousands of times a second writes a few lines, so the log's history stays.
class CRefusalLog final {
public:
    CRefusalLog(CServerLog& log, int intervalMs);

    // A refusal from address (the peer's address, without its port) of kind
    // (a short text, such as "Missing access token"); line is the whole line
    // written when this is the first of its kind in the interval.
    void refused(const std::string& address, const std::string& kind, const std::string& line);
    // Writes the counts of the interval once it is over; called now and then.
    void flush();
    // Writes every count now (the server stops).
    void flushAll();

private:
    using Clock = std::chrono::steady_clock;
    struct CCount {
        Clock::time_point since;
        std::size_t more = 0; // refusals after the first line of the interval
    };
    void writeCount(const std::pair<std::string, std::string>& key, const CCount& count);

    // Distinct address and kind pairs followed at once; refusals beyond them
    // are counted under one "(other addresses)" entry.
    static constexpr std::size_t kMaxKeys = 1024;

    CServerLog& m_log;
    const std::chrono::milliseconds m_interval;
    std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, CCount> m_counts; // guarded by m_mutex
};

} // namespace orlo
