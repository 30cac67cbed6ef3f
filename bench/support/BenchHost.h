#pragma once

#include "HostFixture.h"
#include "OrloClient.h"
#include "OrloFloor.h"

#include <QJsonObject>

// What the chain benchmarks run: the real gleanix-host, headless on a temporary
// installation with the plug-in serving metrology clients on loopback, its
// event-loop lag probe on, and the floor (orlo-floor-server) beside it, with a
// second floor of gRPC's callback API, and two of the unary calls on the
// synchronous API with the streams on the callback or the async API.
class CBenchHost final {
public:
    // serverSettings, when given, is the server library's OrloNetServer.ini.
    bool setUp(QString& errInfo, const QByteArray& serverSettings = QByteArray());
    bool tearDown(QString& errInfo);

    COrloClient::COptions options() const;
    COrloClient::COptions floorOptions() const { return m_floor.options(); }
    COrloClient::COptions callbackFloorOptions() const { return m_callbackFloor.options(); }
    COrloClient::COptions hybridFloorOptions() const { return m_hybridFloor.options(); }
    COrloClient::COptions asyncStreamsFloorOptions() const { return m_asyncStreamsFloor.options(); }
    quint16 port() const { return m_port; }
    qint64 hostPid() const { return m_host.processId(); }
    CHostFixture& host() { return m_host; }

    // The lag of the host's GUI thread since the last reset (control command
    // "lag"): {"timer": {...}, "posted": {...}}, each with count, medianMs,
    // p99Ms and maxMs. reset starts a new measure.
    QJsonObject lag(bool reset);

    // The host's test support finds the build and source trees through the
    // environment, as CTest sets it for the end-to-end suites.
    static void setDefaultEnvironment(const char* buildTree, const char* sourceTree);

private:
    CHostFixture m_host;
    COrloFloor m_floor;
    COrloFloor m_callbackFloor;
    COrloFloor m_hybridFloor;
    COrloFloor m_asyncStreamsFloor;
    quint16 m_port = 0;
    QString m_token;
};

// "timer p99 1.2 ms, max 3.4 ms; posted p99 ..., max ..." of a lag answer.
QString LagText(const QJsonObject& lag);
