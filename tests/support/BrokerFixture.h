#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A real MQTT broker (Debian's mosquitto) on 127.0.0.1 and a free port, for
// the suites that watch what the host publishes:
//
//   CBrokerFixture broker;
//   QVERIFY2(broker.start(errInfo), qPrintable(errInfo));
//   broker.kill();                                   // gone without a word
//   QVERIFY2(broker.start(errInfo), qPrintable(errInfo)); // same port again
//
// setPassword before the first start makes it refuse anonymous clients.
class CBrokerFixture
{
public:
    CBrokerFixture();
    ~CBrokerFixture();

    CBrokerFixture(const CBrokerFixture&) = delete;
    CBrokerFixture& operator=(const CBrokerFixture&) = delete;

    void setPassword(const QString& user, const QString& password);
    // Before the first start: TLS only, with this certificate chain and key;
    // clients verify it against caFile.
    void setTls(const QString& caFile, const QString& certFile, const QString& keyFile);
    // Starts mosquitto and waits until it accepts connections.
    bool start(QString& errInfo);
    void kill();
    // mosquitto's process id (to freeze it with SIGSTOP), 0 when it is not running.
    qint64 processId() const { return m_broker ? m_broker->processId() : 0; }
    quint16 port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // mosquitto_sub arguments that reach this broker (with the credentials).
    QStringList clientArgs() const;
    // Every message retained under topic filter, as "topic payload" lines,
    // read by a fresh subscriber that leaves after a short quiet time.
    QStringList retained(const QString& filter) const;

private:
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QString m_user;
    QString m_password;
    QString m_caFile;
    QString m_certFile;
    QString m_keyFile;
    std::unique_ptr<QProcess> m_broker;
};
