/*
 * Listens on one or more TCP sockets and passes accepted connections to gRPC as file descriptors.
 * bind opens the sockets, start launches one thread over them, and that thread polls, accepts,
 * asks the guard about the peer and runs the tick between rounds. stop raises a flag, wakes the
 * poll through an eventfd and joins before it closes the sockets, so the thread never works on a
 * closed one. The socket list is filled before the thread starts and is not locked, so bind has to
 * come before start.
 */
#include "TcpListener.h"

#include "ConnectionGuard.h"
#include "RefusalLog.h"
#include "ServerUtil.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orlo {

namespace {

// The guard's rules and the refusal counts are looked at this often.
constexpr int kTickMs = 100;
// Connections taken from one listening socket before the others get a turn.
constexpr int kAcceptBurst = 64;

bool IsIpv4Wildcard(const std::string& address)
{
    return address.empty() || address == "0.0.0.0";
}

std::string Unbracketed(const std::string& address)
{
    // getaddrinfo takes an IPv6 literal without brackets. "[::]" becomes "::", which bind then
    // opens as a dual-stack socket.
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        return address.substr(1, address.size() - 2);
    return address;
}

// The peer as gRPC names it: an IPv4 client of a dual-stack socket as IPv4.
bool PeerOf(const sockaddr_storage& peer, std::string& address, unsigned short& port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (peer.ss_family == AF_INET6) {
        // On a dual-stack socket an IPv4 client arrives as a mapped IPv6 address, whose last four
        // bytes, 12 to 15, are the IPv4 one.
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&peer);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
            inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], text, sizeof text);
        else
            inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    } else {
        return false;
    }
    address = text;
    return true;
}

} // namespace

CTcpListener::CTcpListener(grpc::ServerBuilder& builder, std::shared_ptr<grpc::ServerCredentials> credentials,
                           CConnectionGuard& guard, CRefusalLog& refusals)
    : m_acceptor(builder.experimental().AddExternalConnectionAcceptor(
        grpc::ServerBuilder::experimental_type::ExternalConnectionType::FROM_FD, std::move(credentials)))
    , m_guard(guard)
    , m_refusals(refusals)
    , m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_spareFd(open("/dev/null", O_RDONLY | O_CLOEXEC))
{
}

CTcpListener::~CTcpListener()
{
    stop();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    if (m_spareFd >= 0)
        ::close(m_spareFd);
}

bool CTcpListener::bindOne(int family, const void* address, unsigned len, bool dualStack, std::string& errInfo)
{
    // Non-blocking, so that accept4 reports EAGAIN once the backlog is empty instead of holding up
    // the other sockets and the tick.
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        errInfo = ErrnoText(errno);
        return false;
    }
    const int on = 1;
    // Only "::" shares its socket with IPv4. Otherwise a name that resolves to both families can
    // bind each on the same port without a clash.
    const int v6only = dualStack ? 0 : 1;
    sockaddr_storage bound {};
    // The port goes into a copy; written into the resolver's own entry, it would make a later
    // duplicate look different to bind.
    std::memcpy(&bound, address, len);
    // Every address of one name on the same port: the first one chosen when 0 was asked.
    if (family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&bound)->sin_port = htons(m_port);
    else
        reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port = htons(m_port);
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || (family == AF_INET6 && setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only) != 0)
        || ::bind(fd, reinterpret_cast<const sockaddr*>(&bound), len) != 0 || listen(fd, SOMAXCONN) != 0) {
        errInfo = ErrnoText(errno);
        ::close(fd);
        return false;
    }
    socklen_t length = sizeof bound;
    // With port 0 the kernel picks one, say 40000; m_port then holds 40000 and bindOne uses it for
    // the next address.
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    m_port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                     : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    m_fds.push_back(fd);
    return true;
}

bool CTcpListener::bind(const std::string& addressText, unsigned short port, std::string& errInfo)
{
    m_port = port;
    if (m_wakeFd < 0) {
        errInfo = ErrnoText(errno);
        return false;
    }
    const std::string address = Unbracketed(addressText);
    if (IsIpv4Wildcard(address)) {
        sockaddr_in any {};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        return bindOne(AF_INET, &any, sizeof any, false, errInfo);
    }
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(address.c_str(), nullptr, &hints, &found);
    if (resolved != 0 || !found) {
        errInfo = std::string("address not resolved: ") + gai_strerror(resolved);
        return false;
    }
    // Only the first error is kept, and it is reported only if no socket was bound at all.
    std::string firstError;
    for (const addrinfo* each = found; each; each = each->ai_next) {
        if (each->ai_family != AF_INET && each->ai_family != AF_INET6)
            continue;
        bool known = false; // a name may resolve to the same address twice
        for (const addrinfo* earlier = found; earlier != each && !known; earlier = earlier->ai_next)
            known = earlier->ai_addrlen == each->ai_addrlen
                && std::memcmp(earlier->ai_addr, each->ai_addr, each->ai_addrlen) == 0;
        std::string error;
        const bool dualStack = address == "::";
        if (!known && !bindOne(each->ai_family, each->ai_addr, each->ai_addrlen, dualStack, error)
            && firstError.empty())
            firstError = error;
    }
    freeaddrinfo(found);
    // A name whose IPv6 address this machine lacks still serves on its IPv4 one, as gRPC does.
    if (m_fds.empty()) {
        errInfo = firstError.empty() ? std::string("no address to listen on") : firstError;
        return false;
    }
    return true;
}

void CTcpListener::start(std::function<void()> tick)
{
    // Set before the thread exists, which reads it without a lock. Without a bound socket there is
    // no thread and thus no tick.
    m_tick = std::move(tick);
    if (!m_fds.empty() && !m_thread.joinable())
        m_thread = std::thread([this] { acceptLoop(); });
}

void CTcpListener::stop()
{
    // The flag goes up before the wake-up, so the loop finds it set when poll returns.
    m_stopping = true;
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    for (const int fd : m_fds)
        ::close(fd);
    m_fds.clear();
}

void CTcpListener::shedOne(int fd)
{
    // Closing the spare frees the one descriptor accept4 needs; the connection taken is closed at
    // once and the spare opened again for the next time. The listening socket is non-blocking, so
    // an empty backlog does not hold the thread here.
    if (m_spareFd >= 0) {
        ::close(m_spareFd);
        m_spareFd = -1;
        const int taken = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (taken >= 0)
            ::close(taken);
        m_spareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    m_refusals.refused("(any)", "Connection dropped: the process has no file descriptor left",
                       "Connection dropped: the process has no file descriptor left (" + ErrnoText(EMFILE)
                           + "); connections are taken again as soon as one is free.");
    // Descriptors come back when connections close: a short pause, not a spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool CTcpListener::acceptFrom(int listenFd)
{
    // Failed and refused connections count toward the burst as well, so a run of them cannot keep
    // the thread from the other sockets.
    for (int taken = 0; taken < kAcceptBurst && !m_stopping; ++taken) {
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        // gRPC takes the socket as its own accept leaves it, non-blocking: a
        // blocking one can hold its reader and the connection goes silent.
        const int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            switch (errno) {
            case EAGAIN:
                return true;
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                continue;
            case EMFILE:
            case ENFILE:
                shedOne(listenFd);
                return true;
            case ENOBUFS:
            case ENOMEM:
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return true;
            case EINVAL:
            case EBADF:
                // The listening socket itself is unusable: false makes acceptLoop return, which
                // ends the other sockets' turns and the tick too.
                return false;
            default:
                return true;
            }
        }
        // Until HandleNewConnection the descriptor belongs to this method, which closes it on
        // refusal; after that it is gRPC's.
        std::string address;
        unsigned short port = 0;
        if (!PeerOf(peer, address, port) || !m_guard.admit(fd, address, port)) {
            ::close(fd);
            continue;
        }
        // As gRPC does on its own sockets: small answers go out at once.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        grpc::experimental::ExternalConnectionAcceptor::NewConnectionParameters connection;
        connection.listener_fd = listenFd;
        connection.fd = fd;
        m_acceptor->HandleNewConnection(&connection);
    }
    return true;
}

void CTcpListener::acceptLoop()
{
    std::vector<pollfd> polled;
    for (const int fd : m_fds)
        polled.push_back({fd, POLLIN, 0});
    // Last in the list, so that the loop below can leave it out; a write to it only ends the wait.
    polled.push_back({m_wakeFd, POLLIN, 0});
    auto nextTick = std::chrono::steady_clock::now();
    while (!m_stopping) {
        const int ready = poll(polled.data(), polled.size(), kTickMs);
        if (m_stopping)
            break;
        if (ready > 0) {
            // What a burst of 64 left in a backlog keeps that socket readable, so the next poll
            // returns at once.
            for (std::size_t i = 0; i + 1 < polled.size(); ++i)
                if ((polled[i].revents & (POLLIN | POLLERR | POLLHUP)) && !acceptFrom(polled[i].fd))
                    return;
        } else if (ready < 0 && errno != EINTR) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto now = std::chrono::steady_clock::now();
        // Checked after a busy round too, not only when poll times out. The next tick is counted
        // from now, so a late one is not followed by several quick ones.
        if (now >= nextTick) {
            nextTick = now + std::chrono::milliseconds(kTickMs);
            if (m_tick)
                m_tick();
        }
    }
}

} // namespace orlo
