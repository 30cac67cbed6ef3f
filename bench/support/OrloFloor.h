#pragma once

#include "OrloClient.h"

#include <QProcess>

// The floor of the link on this machine: orlo-floor-server, a bare gRPC
// synchronous server of the same orlo.proto and gRPC library (or, with
// Api::Callback, a bare server of gRPC's callback API, which the server library
// uses; with Api::Hybrid, the unary calls synchronous and the streams on the
// callback API in one service, with Api::AsyncStreams the streams on the async
// API instead), in a process of its own beside the host. It ends when this
// object does.
class COrloFloor final {
public:
    enum class Api { Sync, Callback, Hybrid, AsyncStreams };

    ~COrloFloor();
    bool start(const QString& executable, QString& errInfo, Api api = Api::Sync);
    // Options of a client of the floor (it checks no token).
    COrloClient::COptions options() const;
    qint64 processId() const { return m_process.processId(); }

private:
    QProcess m_process;
    quint16 m_port = 0;
};
