#pragma once

#include <grpcpp/server_builder.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orlo {

class CConnectionGuard;
class CRefusalLog;

// The server's only listener: accepts every connection itself and hands it to
// gRPC through its external-connection interface. gRPC 1.51's own listener
// stops accepting for good after one descriptor error (EMFILE), and knows no
// limits; this one backs off and goes on, sheds a connection it cannot keep,
// and lets the connection guard decide which connections gRPC gets.
//
// The address "" or "0.0.0.0" means every IPv4 address (gRPC itself would
// make that a dual-stack socket); "::" every IPv6 and IPv4 address; a name
// such as "localhost" each address it resolves to; any other address itself.
class CTcpListener final {
public:
    // Registers the hand-over with the builder, before the server is built.
    CTcpListener(grpc::ServerBuilder& builder, std::shared_ptr<grpc::ServerCredentials> credentials,
                 CConnectionGuard& guard, CRefusalLog& refusals);
    ~CTcpListener();
    CTcpListener(const CTcpListener&) = delete;
    CTcpListener& operator=(const CTcpListener&) = delete;

    // Binds address:port; false (with errInfo) when it cannot, e.g. the port
    // is taken or the address is not one of this machine's.
    bool bind(const std::string& address, unsigned short port, std::string& errInfo);
    // The port bound (the one chosen when 0 was asked for).
    unsigned short port() const { return m_port; }
    // Accepts connections once the server runs; tick runs on the listener's
    // thread every few hundred milliseconds.
    void start(std::function<void()> tick);
    // No connection is taken after this.
    void stop();

private:
    bool bindOne(int family, const void* address, unsigned len, bool dualStack, std::string& errInfo);
    void acceptLoop();
    // Accepts what waits on listening socket fd; false when it must stop.
    bool acceptFrom(int fd);
    // The process has no descriptor left: takes one waiting connection with the
    // spare descriptor and closes it, so that the queue moves.
    void shedOne(int fd);

    std::unique_ptr<grpc::experimental::ExternalConnectionAcceptor> m_acceptor;
    CConnectionGuard& m_guard;
    CRefusalLog& m_refusals;
    std::vector<int> m_fds;
    int m_wakeFd = -1;
    int m_spareFd = -1;
    unsigned short m_port = 0;
    std::function<void()> m_tick;
    std::atomic<bool> m_stopping {false};
    std::thread m_thread;
};

} // namespace orlo
