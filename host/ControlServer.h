#pragma once

#include <QObject>
#include <QString>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

// The host's control socket: a local socket in the installation folder, readable
// and writable by the user only. Each line a client sends is one request for the
// command registry; each answer goes back as one line.
//
// It accepts its connections itself: QLocalServer closes for good (and removes
// the socket file) at the first failed accept, such as when the process has no
// descriptor left for a moment; this one pauses and goes on.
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
    // Out of descriptors: takes one waiting client with the spare descriptor
    // and closes it, then listens again after a pause.
    void shedOne();

    int m_nListenFd = -1;
    int m_nSpareFd = -1;
    QString m_socketPath;
    QSocketNotifier* m_pNotifier = nullptr;
    QTimer* m_pResume = nullptr;
};
