#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// The host's control socket: a local socket in the installation folder, readable
// and writable by the user only. Each line a client sends is one request for the
// command registry; each answer goes back as one line.
class CControlServer final : public QObject
{
    Q_OBJECT

public:
    explicit CControlServer(QObject* parent = nullptr);
    ~CControlServer() override;

    // Refuses when another host answers on the socket; a stale socket file of a host
    // that is gone is replaced.
    bool listen(const QString& socketPath, QString& errInfo);
    void close();

private:
    void slotNewConnection();
    void readRequests(QLocalSocket* pSocket);

    QLocalServer* m_pServer = nullptr;
};
