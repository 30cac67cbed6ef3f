#pragma once

#include "OrloClient.h"

#include <QProcess>

// The floor of the link on this machine: orlo-floor-server, a bare gRPC
// synchronous server of the same orlo.proto and gRPC library, in a process of
// its own beside the host. It ends when this object does.
class COrloFloor final {
public:
    ~COrloFloor();
    bool start(const QString& executable, QString& errInfo);
    // Options of a client of the floor (it checks no token).
    COrloClient::COptions options() const;
    qint64 processId() const { return m_process.processId(); }

private:
    QProcess m_process;
    quint16 m_port = 0;
};
