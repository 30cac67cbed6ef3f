#include "RawHttp2Client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char kPreface[] = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
constexpr unsigned char kData = 0x0, kHeaders = 0x1, kRstStream = 0x3, kSettings = 0x4;
constexpr unsigned char kEndStream = 0x1, kEndHeaders = 0x4;
constexpr unsigned kCancel = 0x8;

void Append32(std::string& out, unsigned value)
{
    out += static_cast<char>((value >> 24) & 0xff);
    out += static_cast<char>((value >> 16) & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
    out += static_cast<char>(value & 0xff);
}

void AppendFrame(std::string& out, unsigned char type, unsigned char flags, unsigned stream,
                 const std::string& payload)
{
    const auto length = static_cast<unsigned>(payload.size());
    out += static_cast<char>((length >> 16) & 0xff);
    out += static_cast<char>((length >> 8) & 0xff);
    out += static_cast<char>(length & 0xff);
    out += static_cast<char>(type);
    out += static_cast<char>(flags);
    Append32(out, stream & 0x7fffffffU);
    out += payload;
}

// An HPACK integer with a 7-bit prefix (no Huffman coding).
void AppendLength(std::string& out, std::size_t value)
{
    if (value < 127) {
        out += static_cast<char>(value);
        return;
    }
    out += static_cast<char>(127);
    value -= 127;
    while (value >= 128) {
        out += static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// A literal header field without indexing, with a new name: nothing of the
// server's header table is used, so every block stands alone.
void AppendHeader(std::string& out, const std::string& name, const std::string& value)
{
    out += '\0';
    AppendLength(out, name.size());
    out += name;
    AppendLength(out, value.size());
    out += value;
}

} // namespace

CRawHttp2Client::~CRawHttp2Client()
{
    close();
}

bool CRawHttp2Client::connect(const std::string& address, unsigned short port, const std::string& sourceAddress,
                              std::string& errInfo)
{
    close();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    sockaddr_in source {};
    source.sin_family = AF_INET;
    const int on = 1;
    const bool ok = m_fd >= 0 && inet_pton(AF_INET, address.c_str(), &target.sin_addr) == 1
        && (sourceAddress.empty()
            || (inet_pton(AF_INET, sourceAddress.c_str(), &source.sin_addr) == 1
                && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) == 0))
        && setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0
        && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
    if (!ok) {
        errInfo = std::strerror(errno);
        close();
        return false;
    }
    m_nextStream = 1;
    m_closedByServer = false;
    std::string hello(kPreface, sizeof kPreface - 1);
    AppendFrame(hello, kSettings, 0, 0, std::string());
    if (!sendAll(hello)) {
        errInfo = "the server closed the connection";
        return false;
    }
    return true;
}

bool CRawHttp2Client::openCalls(int count, const std::string& path, const std::string& token, bool reset)
{
    std::string block;
    AppendHeader(block, ":method", "POST");
    AppendHeader(block, ":scheme", "http");
    AppendHeader(block, ":path", path);
    AppendHeader(block, ":authority", "localhost");
    AppendHeader(block, "content-type", "application/grpc");
    AppendHeader(block, "te", "trailers");
    if (!token.empty())
        AppendHeader(block, "authorization", "Bearer " + token);
    // An empty message: not compressed, length 0.
    const std::string message(5, '\0');
    std::string rst;
    Append32(rst, kCancel);
    std::string out;
    for (int i = 0; i < count; ++i) {
        const unsigned stream = m_nextStream;
        m_nextStream += 2;
        AppendFrame(out, kHeaders, kEndHeaders, stream, block);
        AppendFrame(out, kData, kEndStream, stream, message);
        if (reset)
            AppendFrame(out, kRstStream, 0, stream, rst);
        if (out.size() > 64 * 1024 && !sendAll(out))
            return false;
        if (out.size() > 64 * 1024)
            out.clear();
    }
    return sendAll(out);
}

bool CRawHttp2Client::sendAll(const std::string& bytes)
{
    std::size_t sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // Reads what the server sent meanwhile, so that neither side's buffers fill.
        closedByServer(0);
        if (m_closedByServer)
            return false;
        pollfd writable {m_fd, POLLOUT, 0};
        if (poll(&writable, 1, 1000) <= 0)
            continue;
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0) {
            m_closedByServer = true;
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return m_fd >= 0;
}

bool CRawHttp2Client::closedByServer(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[16384];
    while (m_fd >= 0 && !m_closedByServer) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd readable {m_fd, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0)
            break;
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            m_closedByServer = true;
    }
    return m_closedByServer;
}

void CRawHttp2Client::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
