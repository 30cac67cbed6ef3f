#pragma once

#include <grpcpp/server_builder.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace orlo {

// Listens on every IPv4 address and hands each connection to gRPC. gRPC
// itself turns "0.0.0.0" into a dual-stack socket that takes IPv6 clients
// too, where an address setting means its own family ("::" asks for both).
class CIpv4Listener final {
public:
    // Registers the hand-over with the builder, before the server is built.
    CIpv4Listener(grpc::ServerBuilder& builder, std::shared_ptr<grpc::ServerCredentials> credentials);
    ~CIpv4Listener();
    CIpv4Listener(const CIpv4Listener&) = delete;
    CIpv4Listener& operator=(const CIpv4Listener&) = delete;

    // Binds 0.0.0.0:port; false (with errInfo) when it cannot, e.g. the port
    // is taken.
    bool bind(unsigned short port, std::string& errInfo);
    // The port bound (the one chosen when 0 was asked for).
    unsigned short port() const { return m_port; }
    // Accepts connections once the server runs.
    void start();
    // No connection is taken after this.
    void stop();

private:
    void acceptLoop();

    std::unique_ptr<grpc::experimental::ExternalConnectionAcceptor> m_acceptor;
    int m_fd = -1;
    unsigned short m_port = 0;
    std::atomic<bool> m_stopping {false};
    std::thread m_thread;
};

} // namespace orlo
