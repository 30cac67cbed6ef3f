#pragma once

#include "OrloClient.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// One server instance in a temporary application folder, with settings
// written before it is created, started on a free loopback port.
class CServerFixture final {
public:
    // settings: lines for OrloNetServer.ini (key=value), empty = defaults.
    explicit CServerFixture(const QString& settings = QString());
    ~CServerFixture();

    bool create();
    // address: as the host passes it; the clients of the fixture use loopback.
    bool start(const QString& address = QStringLiteral("127.0.0.1"));
    void stop();
    void release();

    static quint16 freePort();

    QString appDir() const { return m_dir.path(); }
    QString orloDir() const { return m_dir.path() + QStringLiteral("/orlo"); }
    QString tokenFile() const { return COrloClient::defaultTokenFile(m_dir.path()); }
    QString token() const;
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    quint16 port() const { return m_port; }
    const QString& journalDir() const { return m_journalDir; }
    const QString& answerDir() const { return m_answerDir; }
    QString logText() const;

    std::unique_ptr<COrloClient> client() const { return clientWithToken(token()); }
    std::unique_ptr<COrloClient> clientWithToken(const QString& token) const;

private:
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    bool m_created = false;
    QString m_journalDir;
    QString m_answerDir;
};
