/*
 * Keeps count, under one mutex, of the bytes reserved per peer and in total; a reservation is
 * granted whole or refused, and a refusal changes neither count.
 */
#include "TempSpace.h"

namespace orlo {

CTempSpace::CTempSpace(std::uint64_t totalBytes, std::uint64_t clientBytes)
    : m_totalBytes(totalBytes)
    , m_clientBytes(clientBytes)
{
}

bool CTempSpace::reserve(const std::string& peer, std::uint64_t bytes, std::string& whyNot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint64_t client = m_byPeer.count(peer) ? m_byPeer[peer] : 0;
    // Written as a subtraction because client + bytes could wrap. With a bound of 100 and 70 held,
    // 40 fails as it is over 30.
    if (bytes > m_clientBytes - client) {
        whyNot = "Files of this client being received would take more than " + std::to_string(m_clientBytes)
            + " bytes of temporary space";
        return false;
    }
    if (bytes > m_totalBytes - m_used) {
        whyNot = "Files being received would take more than " + std::to_string(m_totalBytes)
            + " bytes of temporary space";
        return false;
    }
    if (bytes == 0)
        return true;
    m_byPeer[peer] = client + bytes;
    m_used += bytes;
    return true;
}

void CTempSpace::release(const std::string& peer, std::uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_byPeer.find(peer);
    if (bytes == 0 || found == m_byPeer.end())
        return;
    found->second -= bytes;
    m_used -= bytes;
    // Keeps the map down to peers that hold something.
    if (found->second == 0)
        m_byPeer.erase(found);
}

} // namespace orlo
