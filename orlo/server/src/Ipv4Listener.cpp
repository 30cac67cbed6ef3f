/*
 * Accepts IPv4 connections on a socket and thread of its own and passes them to gRPC through an
 * acceptor registered with the builder. Construct it before the server is built, then call bind,
 * start and stop in that order; start does nothing without a bound socket. stop may be repeated,
 * and the destructor calls it too.
 */
#include "Ipv4Listener.h"

#include "ServerUtil.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orlo {

CIpv4Listener::CIpv4Listener(grpc::ServerBuilder& builder, std::shared_ptr<grpc::ServerCredentials> credentials)
    : m_acceptor(builder.experimental().AddExternalConnectionAcceptor(
        grpc::ServerBuilder::experimental_type::ExternalConnectionType::FROM_FD, std::move(credentials)))
{
}

CIpv4Listener::~CIpv4Listener()
{
    stop();
}

bool CIpv4Listener::bind(unsigned short port, std::string& errInfo)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (m_fd < 0 || setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || listen(m_fd, SOMAXCONN) != 0) {
        errInfo = ErrnoText(errno);
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        return false;
    }
    // Port 0 lets the system choose, so the real number is read back.
    socklen_t length = sizeof address;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    return true;
}

void CIpv4Listener::start()
{
    if (m_fd >= 0 && !m_thread.joinable())
        m_thread = std::thread([this] { acceptLoop(); });
}

void CIpv4Listener::stop()
{
    // The order matters: shutdown wakes the thread, join waits for it, and the socket is closed
    // last, so that acceptLoop cannot use a descriptor number already given to something else.
    m_stopping = true;
    // Wakes the blocked accept.
    if (m_fd >= 0)
        shutdown(m_fd, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

void CIpv4Listener::acceptLoop()
{
    while (!m_stopping) {
        // gRPC takes the socket as its own accept leaves it, non-blocking: a
        // blocking one can hold its reader and the connection goes silent.
        const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // EINVAL is what accept4 gives once stop has shut the socket down.
            if (errno == EINVAL || errno == EBADF)
                break;
            // The connection stays queued when descriptors or memory run out, so accept4 would
            // fail again at once and the loop would spin; the pause gives time for some to be
            // freed.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // As gRPC does on its own sockets: small answers go out at once.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        grpc::experimental::ExternalConnectionAcceptor::NewConnectionParameters connection;
        connection.listener_fd = m_fd;
        connection.fd = fd;
        m_acceptor->HandleNewConnection(&connection);
    }
}

} // namespace orlo
