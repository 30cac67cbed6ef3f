#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace orlo {

// The temporary disk that received files (uploads, request files) take while they arrive
// and until the host has taken them: bounded in all and per client (peer), so that parallel
// uploads cannot fill the disk that the CNC side needs.
class CTempSpace final {
public:
    CTempSpace(std::uint64_t totalBytes, std::uint64_t clientBytes);

    // Takes bytes more for peer; false, with the reason for the client, when that would pass
    // either bound.
    bool reserve(const std::string& peer, std::uint64_t bytes, std::string& whyNot);
    void release(const std::string& peer, std::uint64_t bytes);

private:
    const std::uint64_t m_totalBytes;
    const std::uint64_t m_clientBytes;

    std::mutex m_mutex;
    std::uint64_t m_used = 0;                        // guarded by m_mutex
    std::map<std::string, std::uint64_t> m_byPeer;   // guarded by m_mutex; no entry holds 0
};

} // namespace orlo
