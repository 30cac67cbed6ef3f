/*
 * Runs the server library from a temporary folder and connects one client to it over the loopback
 * address. start() goes through copy, initialisation, server start, token, client and collector in
 * that order, and succeeds only after the first event has arrived. stop() undoes this in reverse,
 * and start() may follow it again on the same folder.
 */
#include "MonitorServer.h"

#include "NetServerBinding.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QtTest>

namespace {

constexpr int SubscribeTimeoutMs = 10000;

// Port 0 lets the system choose; the probe closes on return, which frees the port for the server.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

CMonitorServer::~CMonitorServer()
{
    stop();
}

bool CMonitorServer::start(QString& errInfo)
{
    const QString library = m_dir.filePath(QStringLiteral("libOrloNetServer.so"));
    // QFile::copy does not overwrite, so a restart uses the library already copied.
    if (!QFile::exists(library) && !QFile::copy(QStringLiteral(ORLO_SERVER_LIBRARY), library)) {
        errInfo = QStringLiteral("cannot copy the server library");
        return false;
    }
    InitNetServer(m_dir.path());
    const quint16 port = freePort();
    if (!StartNetServer(true, QStringLiteral("127.0.0.1"), port)) {
        errInfo = QStringLiteral("the server library did not start");
        return false;
    }
    COrloClient::COptions options;
    options.server = QStringLiteral("127.0.0.1:%1").arg(port);
    if (!COrloClient::readTokenFile(COrloClient::defaultTokenFile(m_dir.path()), options.token,
                                    errInfo))
        return false;
    m_client = std::make_unique<COrloClient>(options);
    m_events = std::make_unique<CEventCollector>(*m_client);
    if (!QTest::qWaitFor([this] { return m_events->isSubscribed(); }, SubscribeTimeoutMs)) {
        errInfo = QStringLiteral("the subscription did not start");
        return false;
    }
    return true;
}

void CMonitorServer::stop()
{
    // The collector joins its reader thread here, while the client still exists.
    m_events.reset();
    m_client.reset();
    StopNetServer();
}

QStringList CMonitorServer::withoutServerLines(const QStringList& texts)
{
    QStringList result;
    for (const QString& text : texts) {
        if (!text.contains(QLatin1String("ORLO Net")))
            result.append(text);
    }
    return result;
}
