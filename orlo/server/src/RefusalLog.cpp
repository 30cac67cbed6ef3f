/*
 * Thins out repeated refusals in the log by counting them per address and kind. refused() writes
 * the first line of a pair and counts the later ones, flush() turns counts into summary lines and
 * forgets quiet pairs, and flushAll() empties the map at the end. The map is touched only under
 * m_mutex, and log lines are written after it is released.
 */
#include "RefusalLog.h"

#include "ServerLog.h"

#include <vector>

namespace orlo {

namespace {
const char* const kOtherAddresses = "(other addresses)";
}

CRefusalLog::CRefusalLog(CServerLog& log, int intervalMs)
    : m_log(log)
    , m_interval(intervalMs)
{
}

void CRefusalLog::refused(const std::string& address, const std::string& kind, const std::string& line)
{
    const auto now = Clock::now();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto key = std::make_pair(address, kind);
        auto found = m_counts.find(key);
        // A full map still takes one shared entry per kind, so it can pass kMaxKeys by the number
        // of kinds. Pairs already followed keep their own count.
        if (found == m_counts.end() && m_counts.size() >= kMaxKeys) {
            key.first = kOtherAddresses;
            found = m_counts.find(key);
        }
        if (found != m_counts.end()) {
            ++found->second.more;
            return;
        }
        m_counts.emplace(std::move(key), CCount {now, 0});
    }
    m_log.warning(line);
}

// Count leaves out the refusal that got its own line: 42 refusals in a first interval give that
// line and Count=41. IntervalMs is the time really passed, longer than m_interval when flush()
// comes late.
void CRefusalLog::writeCount(const std::pair<std::string, std::string>& key, const CCount& count)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - count.since).count();
    m_log.warning("Calls refused, repeated: " + key.second + ". Address=" + key.first
                  + ", Count=" + std::to_string(count.more) + ", IntervalMs=" + std::to_string(ms));
}

void CRefusalLog::flush()
{
    const auto now = Clock::now();
    std::vector<std::pair<std::pair<std::string, std::string>, CCount>> due;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_counts.begin(); it != m_counts.end();) {
            if (now - it->second.since < m_interval) {
                ++it;
                continue;
            }
            if (it->second.more > 0) {
                // The next interval starts counting at once: its first refusal
                // needs no line of its own again.
                due.emplace_back(it->first, it->second);
                // Reset only after the copy into due, which still needs the old start for
                // IntervalMs.
                it->second = CCount {now, 0};
                ++it;
            } else {
                // A quiet interval: the next refusal is written as a first one.
                it = m_counts.erase(it);
            }
        }
    }
    for (const auto& [key, count] : due)
        writeCount(key, count);
}

void CRefusalLog::flushAll()
{
    std::map<std::pair<std::string, std::string>, CCount> counts;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        counts.swap(m_counts);
    }
    for (const auto& [key, count] : counts)
        if (count.more > 0)
            writeCount(key, count);
}

} // namespace orlo
