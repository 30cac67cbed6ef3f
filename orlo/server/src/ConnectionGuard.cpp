/*
 * Keeps a record of accepted connections and shuts down the sockets of those that break a limit.
 * admit() files each record twice: in m_all for the listener's thread, and in a shard keyed by
 * address and port, where the reports of calls look it up by peer text. Those reports change only
 * atomics, and shut the socket down at once when a count reaches its limit. The counts per address
 * and in total belong to the listener's thread, so sweep() or admit() settles them later. A record
 * leaves both places only when its descriptor no longer names the accepted socket.
 */
#include "ConnectionGuard.h"

#include "RefusalLog.h"

#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>

namespace orlo {

namespace {

// How soon after a look at every descriptor a limit reached looks again.
constexpr auto kLookAgainAfter = std::chrono::milliseconds(20);
// Connections shut down to make room keep their descriptors until gRPC has
// closed them: at most this many beyond the limit, or a flood of new
// connections would turn into a flood of closing ones.
constexpr std::size_t kClosingBeyondLimit = 32;

std::string CancelledTooFast(const CConnectionLimits& limits)
{
    return "calls cancelled faster than any client needs (more than "
        + std::to_string(limits.maxCancelledCallsPerSecond) + " a second)";
}

// A colon occurs only in an IPv6 address. It gets no brackets here, so ::1 with port 50512 becomes
// ipv6:::1:50512.
std::string PeerText(const std::string& address, unsigned short port)
{
    const bool ipv6 = address.find(':') != std::string::npos;
    return std::string(ipv6 ? "ipv6:" : "ipv4:") + address + ":" + std::to_string(port);
}

} // namespace

CConnectionGuard::CConnectionGuard(const CConnectionLimits& limits, CRefusalLog& refusals)
    : m_limits(limits)
    , m_refusals(refusals)
{
}

CConnectionGuard::~CConnectionGuard() = default;

// Cuts between the first and the last colon, so the colons inside an IPv6 address do no harm:
// ipv6:%5B::1%5D:50512 gives %5B::1%5D, then ::1. A text with fewer than two colons has no port to
// cut off and comes back whole.
std::string CConnectionGuard::AddressOfPeer(const std::string& peer)
{
    const std::size_t scheme = peer.find(':');
    const std::size_t port = peer.rfind(':');
    if (scheme == std::string::npos || port == scheme)
        return peer;
    std::string address = peer.substr(scheme + 1, port - scheme - 1);
    // gRPC writes IPv6 addresses as [::1] or, escaped, %5B::1%5D.
    if (address.size() >= 6 && address.compare(0, 3, "%5B") == 0
        && address.compare(address.size() - 3, 3, "%5D") == 0)
        address = address.substr(3, address.size() - 6);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    return address;
}

std::string CConnectionGuard::KeyOfPeer(const std::string& peer)
{
    const std::size_t port = peer.rfind(':');
    return AddressOfPeer(peer) + "|" + (port == std::string::npos ? std::string() : peer.substr(port + 1));
}

// A key always falls into the same shard, and each shard has its own mutex, so reports about
// different connections seldom wait for each other.
CConnectionGuard::CShard& CConnectionGuard::shardOf(const std::string& key)
{
    return m_shards[std::hash<std::string>()(key) % kShards];
}

// The returned pointer shares ownership: the record stays valid after the lock is released, even
// if the listener's thread forgets the connection meanwhile. Null for a peer that is not known,
// which the callers ignore.
std::shared_ptr<CConnectionGuard::CConnection> CConnectionGuard::find(const std::string& peer)
{
    const std::string key = KeyOfPeer(peer);
    CShard& shard = shardOf(key);
    std::lock_guard<std::mutex> lock(shard.mutex);
    const auto found = shard.byKey.find(key);
    return found == shard.byKey.end() ? nullptr : found->second;
}

// The flag is never taken back: one valid call exempts the connection from the refusal limit and
// the time limit for the rest of its life.
void CConnectionGuard::authenticated(const std::string& peer)
{
    if (const auto connection = find(peer))
        connection->authenticated.store(true, std::memory_order_relaxed);
}

void CConnectionGuard::refused(const std::string& peer)
{
    m_activity.fetch_add(1, std::memory_order_relaxed);
    const auto connection = find(peer);
    // fetch_add returns the count before this call, hence the + 1. Testing for equality lets just
    // one thread act, with a limit of 8 the one reporting the eighth refusal.
    if (connection && connection->refusals.fetch_add(1, std::memory_order_relaxed) + 1
            == m_limits.maxRefusedCallsWithoutToken
        && !connection->authenticated.load(std::memory_order_relaxed))
        shutDownNow(*connection, "calls refused, none with a valid token");
}

void CConnectionGuard::cancelled(const std::string& peer)
{
    m_activity.fetch_add(1, std::memory_order_relaxed);
    const auto connection = find(peer);
    // The count starts again from zero at each sweep. With a limit of 200, the 201st cancel since
    // then ends the connection without waiting for the next sweep.
    if (connection && connection->cancels.fetch_add(1, std::memory_order_relaxed) + 1
            == m_limits.maxCancelledCallsPerSecond + 1)
        shutDownNow(*connection, CancelledTooFast(m_limits));
}

void CConnectionGuard::shutDownNow(CConnection& connection, const std::string& why)
{
    // Only the first caller gets past this, so a connection is shut down and logged once even when
    // several threads and the sweep find it at fault together.
    if (connection.shutDown.exchange(true))
        return;
    // Looked at just before: a descriptor that gRPC has closed since may name
    // another socket now, which must not be shut down.
    if (stillOpen(connection))
        shutdown(connection.fd, SHUT_RDWR);
    m_refusals.refused(connection.address, "Connection closed: " + why,
                       "Connection closed: " + why + ". Peer=" + connection.peer);
}

bool CConnectionGuard::stillOpen(const CConnection& connection)
{
    struct stat st {};
    // After a close, fstat fails if the number is free, S_ISSOCK fails if a file has taken it, and
    // the inode differs if another socket has.
    return fstat(connection.fd, &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == connection.inode;
}

void CConnectionGuard::forget(std::size_t index)
{
    // A copy of the pointer, not a reference: the slot in m_all is overwritten below while the
    // record is still in use.
    const std::shared_ptr<CConnection> connection = m_all[index];
    {
        CShard& shard = shardOf(connection->key);
        std::lock_guard<std::mutex> lock(shard.mutex);
        const auto found = shard.byKey.find(connection->key);
        // A newer connection from the same address and port may have taken over the key; its entry
        // must stay.
        if (found != shard.byKey.end() && found->second == connection)
            shard.byKey.erase(found);
    }
    // A closing connection was taken off these counts by markClosing() already; doing it again
    // would make them too low.
    if (!connection->closing) {
        --m_notClosing;
        auto count = m_perAddress.find(connection->address);
        if (count != m_perAddress.end() && --count->second == 0)
            m_perAddress.erase(count);
    }
    // The last record moves into the gap, so a loop over m_all must look at the same index again
    // after a call.
    m_all[index] = m_all.back();
    m_all.pop_back();
    m_openCount.store(m_all.size(), std::memory_order_relaxed);
    m_activity.fetch_add(1, std::memory_order_relaxed);
}

void CConnectionGuard::dropClosed(bool force)
{
    const auto now = Clock::now();
    // A look costs one fstat per connection, too much to repeat for each connection of a flood
    // while a limit stays reached.
    if (!force && now - m_lastLook < kLookAgainAfter)
        return;
    m_lastLook = now;
    for (std::size_t i = 0; i < m_all.size();) {
        if (stillOpen(*m_all[i]))
            ++i;
        else
            forget(i);
    }
}

void CConnectionGuard::markClosing(CConnection& connection)
{
    if (connection.closing)
        return;
    // The record stays in m_all until its descriptor is closed, so m_all.size() - m_notClosing is
    // the number still closing.
    connection.closing = true;
    --m_notClosing;
    auto count = m_perAddress.find(connection.address);
    if (count != m_perAddress.end() && --count->second == 0)
        m_perAddress.erase(count);
}

void CConnectionGuard::close(CConnection& connection, const std::string& why)
{
    // Does nothing if a call's thread shut the socket down before; the counts are still settled
    // after it.
    shutDownNow(connection, why);
    markClosing(connection);
}

CConnectionGuard::CConnection* CConnectionGuard::oldestWithoutToken(const std::string& address)
{
    // The plain pointer is owned by m_all and holds only until the record is forgotten.
    CConnection* oldest = nullptr;
    for (const auto& connection : m_all) {
        if (connection->closing || connection->authenticated.load(std::memory_order_relaxed))
            continue;
        if (!address.empty() && connection->address != address)
            continue;
        if (!oldest || connection->accepted < oldest->accepted)
            oldest = connection.get();
    }
    return oldest;
}

bool CConnectionGuard::admit(int fd, const std::string& address, unsigned short port)
{
    // The descriptor's number was free, so a connection known under it has gone.
    for (std::size_t i = 0; i < m_all.size(); ++i) {
        if (m_all[i]->fd == fd) {
            forget(i);
            break;
        }
    }
    const std::string peer = PeerText(address, port);
    // Gives 1 for the limit of the address, 2 for the limit in total, 0 for neither. Closing
    // connections count towards neither.
    auto over = [this, &address] {
        const auto count = m_perAddress.find(address);
        const std::size_t fromAddress = count == m_perAddress.end() ? 0 : count->second;
        if (fromAddress >= m_limits.maxConnectionsPerAddress)
            return 1;
        return m_notClosing >= m_limits.maxConnections ? 2 : 0;
    };
    // Connections that gRPC has closed already may free enough room, so that no open one has to
    // go.
    if (over() != 0)
        dropClosed(false);
    // Each round closes one connection and lowers both counts, so the loop ends. The limit is
    // worked out anew because the total may still be reached once the address has room.
    for (int limit = over(); limit != 0; limit = over()) {
        // Room is made by the oldest connection that has not shown the token.
        const bool roomForClosing = m_all.size() - m_notClosing < kClosingBeyondLimit;
        // With 1024 open and 31 closing, one more may be shut down; with 32 closing, the new
        // connection is refused instead.
        CConnection* oldest = roomForClosing ? oldestWithoutToken(limit == 1 ? address : std::string()) : nullptr;
        if (!oldest) {
            const std::string why = limit == 1 ? "too many connections from the address" : "too many connections";
            m_refusals.refused(address, "Connection refused: " + why,
                               "Connection refused: " + why + ". Peer=" + peer + ", Limit="
                                   + std::to_string(limit == 1 ? m_limits.maxConnectionsPerAddress
                                                               : m_limits.maxConnections));
            m_activity.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        close(*oldest, "room made for a new connection, no call with a valid token");
    }
    struct stat st {};
    // Nothing has been recorded yet, so there is nothing to undo.
    if (fstat(fd, &st) != 0)
        return false;
    auto connection = std::make_shared<CConnection>();
    connection->fd = fd;
    connection->inode = st.st_ino;
    connection->address = address;
    connection->key = address + "|" + std::to_string(port);
    connection->peer = peer;
    connection->accepted = Clock::now();
    connection->windowStart = connection->accepted;
    {
        CShard& shard = shardOf(connection->key);
        std::lock_guard<std::mutex> lock(shard.mutex);
        // From here on other threads can find the record, so its plain fields are filled in
        // before. An older record under the same key is replaced.
        shard.byKey[connection->key] = connection;
    }
    m_all.push_back(connection);
    ++m_notClosing;
    ++m_perAddress[address];
    m_openCount.store(m_all.size(), std::memory_order_relaxed);
    m_activity.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void CConnectionGuard::sweep()
{
    dropClosed(true);
    const auto now = Clock::now();
    const auto unauthenticated = std::chrono::milliseconds(m_limits.unauthenticatedCloseMs);
    // The calls in this loop only mark records and never remove one from m_all, so the iteration
    // stays valid.
    for (const auto& connection : m_all) {
        if (connection->closing)
            continue;
        // A call's thread has shut it down, but may not touch the listener's counts; that is made
        // up for here.
        if (connection->shutDown.load()) {
            markClosing(*connection);
            continue;
        }
        // Taking the count also restarts the one that cancelled() tests.
        const int cancels = connection->cancels.exchange(0, std::memory_order_relaxed);
        if (now - connection->windowStart >= std::chrono::seconds(1)) {
            connection->windowStart = now;
            connection->windowCancels = 0;
        }
        // Adds up over several sweeps what cancelled() sees only in parts: 80 cancels in each of
        // three sweeps 300 ms apart make 240 within the window, over a limit of 200.
        connection->windowCancels += cancels;
        if (connection->windowCancels > m_limits.maxCancelledCallsPerSecond) {
            close(*connection, CancelledTooFast(m_limits));
            continue;
        }
        // The cancel limit above holds for every connection, the two rules below only for those
        // without a valid call.
        if (connection->authenticated.load(std::memory_order_relaxed))
            continue;
        if (connection->refusals.load(std::memory_order_relaxed) >= m_limits.maxRefusedCallsWithoutToken)
            close(*connection, "calls refused, none with a valid token");
        else if (now - connection->accepted >= unauthenticated)
            close(*connection, "no call with a valid token within " + std::to_string(m_limits.unauthenticatedCloseMs)
                                   + " ms");
    }
}

} // namespace orlo
