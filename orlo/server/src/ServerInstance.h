#pragma once

#include "ServerCore.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace grpc {
class Server;
}

namespace orlo {

class CTcpListener;
class COrloService;

// One instance of the library (CreateInstance to ReleaseInstance): its
// environment and, while started, the gRPC server with the run's core.
class CServerInstance final {
public:
    explicit CServerInstance(std::shared_ptr<CServerEnv> env);
    ~CServerInstance();
    CServerInstance(const CServerInstance&) = delete;
    CServerInstance& operator=(const CServerInstance&) = delete;

    const CServerEnv& env() const { return *m_env; }

    bool start(const std::string& address, unsigned short port);
    void stop();

    bool notifyMachineStatus(int status, const std::string& alarmText, const std::string& text2,
                             const std::string& text3, int code);
    bool notifyProgramStatus(int state, int isAutoMode, const std::string& programName, const std::string& message);
    bool notifyAxisPos(const std::vector<std::pair<std::string, double>>& axes);
    bool notifyJournal(const std::string& path);
    bool notifyLogFile(const std::string& path, const std::vector<std::string>& peers);

private:
    void stopLocked();
    std::shared_ptr<CServerCore> runningCore() const;
    bool publishToAll(const std::shared_ptr<COutEvent>& event);
    void sendLogFile(const std::shared_ptr<CServerCore>& core, const std::string& path,
                     const std::string& content, const std::string& peer);

    const std::shared_ptr<CServerEnv> m_env;
    // Start and stop run one at a time; notifications only take the core.
    std::mutex m_lifecycle;
    mutable std::mutex m_mutex;
    std::shared_ptr<CServerCore> m_core; // guarded by m_mutex
    std::unique_ptr<COrloService> m_service;
    std::unique_ptr<grpc::Server> m_server;
    std::unique_ptr<CTcpListener> m_listener;
};

} // namespace orlo
