/*
 * Accepts clients on a local socket and turns each non-empty line they send into a registry
 * command, writing an answer back as one line of compact JSON. Connections reach readRequests
 * twice over: once on acceptance and again on each readyRead. An answer may come later than its
 * request, so the callback that writes it holds the client weakly.
 */
#include "ControlServer.h"

#include "ControlCommandRegistry.h"

#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace {

// How long a start waits for an answer on an existing socket before it counts as stale.
constexpr int ProbeTimeoutMs = 500;
// A request line is small; a client that sends this much without a line end is cut off.
constexpr qint64 MaxRequestBytes = 1024 * 1024;

// A leftover socket file proves nothing; only a connection accepted within the timeout counts as a
// live host.
bool isServedByOtherHost(const QString& socketPath)
{
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    const bool bConnected = probe.waitForConnected(ProbeTimeoutMs);
    probe.abort();
    return bConnected;
}

} // namespace

CControlServer::CControlServer(QObject* parent)
    : QObject(parent)
    , m_pServer(new QLocalServer(this))
{
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pServer, &QLocalServer::newConnection, this, &CControlServer::slotNewConnection);
}

CControlServer::~CControlServer()
{
    close();
}

bool CControlServer::listen(const QString& socketPath, QString& errInfo)
{
    if (isServedByOtherHost(socketPath)) {
        errInfo = QStringLiteral("another host already serves the installation (socket %1)").arg(socketPath);
        return false;
    }
    // Reached only when nobody answered; a leftover file would make the listen below fail.
    QLocalServer::removeServer(socketPath);
    if (!m_pServer->listen(socketPath)) {
        errInfo = QStringLiteral("cannot listen on the control socket %1: %2").arg(socketPath, m_pServer->errorString());
        return false;
    }
    return true;
}

void CControlServer::close()
{
    if (m_pServer->isListening()) {
        m_pServer->close();
    }
}

void CControlServer::slotNewConnection()
{
    while (QLocalSocket* pSocket = m_pServer->nextPendingConnection()) {
        connect(pSocket, &QLocalSocket::readyRead, this, [this, pSocket]() { readRequests(pSocket); });
        connect(pSocket, &QLocalSocket::disconnected, pSocket, &QObject::deleteLater);
        // Data may have arrived before readyRead was connected, and no later signal need announce
        // it.
        readRequests(pSocket);
    }
}

void CControlServer::readRequests(QLocalSocket* pSocket)
{
    while (pSocket->canReadLine()) {
        const QByteArray line = pSocket->readLine().trimmed();
        if (line.isEmpty()) {
            continue;
        }
        // The client may be gone when a deferred answer is ready.
        QPointer<QLocalSocket> pTarget(pSocket);
        CControlResponder responder([pTarget](const QJsonObject& answer) {
            if (pTarget && pTarget->state() == QLocalSocket::ConnectedState) {
                pTarget->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
                pTarget->flush();
            }
        });
        CControlCommandRegistry::instance().dispatchLine(line, responder);
    }
    // Complete lines are consumed by now, so this measures the unfinished one: 1048576 bytes are
    // tolerated, one more ends the connection.
    if (pSocket->bytesAvailable() > MaxRequestBytes) {
        pSocket->abort();
    }
}
