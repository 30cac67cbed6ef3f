#pragma once

#include <string>

// A lean HTTP/2 client on a plain TCP socket, for attacks on the server:
// it speaks just enough of the protocol (the preface, empty settings, one
// HEADERS and one DATA frame per call, RST_STREAM) to open calls and reset
// them far faster than a gRPC client would, or to hold a connection that never
// calls. It reads nothing but what it needs to see the connection closed.
class CRawHttp2Client final {
public:
    CRawHttp2Client() = default;
    ~CRawHttp2Client();
    CRawHttp2Client(const CRawHttp2Client&) = delete;
    CRawHttp2Client& operator=(const CRawHttp2Client&) = delete;

    // Connects from sourceAddress (any when empty; another loopback address
    // such as 127.0.0.2 makes a peer of its own) and sends the preface.
    bool connect(const std::string& address, unsigned short port, const std::string& sourceAddress,
                 std::string& errInfo);
    // Opens count calls of path (e.g. "/orlo.v1.Orlo/Ping") with an empty
    // request, with the token when it is not empty; reset: each stream is
    // cancelled (RST_STREAM) right after its request. False when the
    // connection is gone.
    bool openCalls(int count, const std::string& path, const std::string& token, bool reset);
    // Whether the server has closed the connection; waits at most timeoutMs
    // for it, reading and dropping what the server sends.
    bool closedByServer(int timeoutMs);
    void close();
    bool isOpen() const { return m_fd >= 0; }

private:
    bool sendAll(const std::string& bytes);

    int m_fd = -1;
    unsigned m_nextStream = 1;
    bool m_closedByServer = false;
};
