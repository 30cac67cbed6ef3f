/*
 * Runs mosquitto as a child process with a configuration generated in the fixture's temporary
 * folder. start() turns the stored port, TLS files and credentials into that configuration,
 * launches the broker and probes the port until a connection succeeds. The same stored values feed
 * clientArgs(), which retained() uses to read messages through mosquitto_sub. They outlive kill(),
 * so a later start() comes back on the same port with the same access rules.
 */
#include "BrokerFixture.h"

#include "HostFixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

CBrokerFixture::CBrokerFixture() = default;

// Ends the broker while the folder with its configuration and output still exists.
CBrokerFixture::~CBrokerFixture()
{
    kill();
}

void CBrokerFixture::setTls(const QString& caFile, const QString& certFile, const QString& keyFile)
{
    m_caFile = caFile;
    m_certFile = certFile;
    m_keyFile = keyFile;
}

void CBrokerFixture::setPassword(const QString& user, const QString& password)
{
    m_user = user;
    m_password = password;
}

bool CBrokerFixture::start(QString& errInfo)
{
    // Chosen once and kept, so clients can reconnect to the same address after a restart.
    if (m_port == 0)
        m_port = CHostFixture::freePort();
    QString config = QStringLiteral("listener %1 127.0.0.1\n").arg(m_port);
    // Started as root, mosquitto becomes the user "mosquitto", who cannot
    // read the test's private folder.
    if (geteuid() == 0)
        config += QStringLiteral("user root\n");
    if (!m_caFile.isEmpty())
        config += QStringLiteral("cafile %1\ncertfile %2\nkeyfile %3\n").arg(m_caFile, m_certFile, m_keyFile);
    if (m_user.isEmpty()) {
        config += QStringLiteral("allow_anonymous true\n");
    } else {
        // -c creates the password file anew on each start, and -b takes the password from the
        // arguments instead of prompting for it.
        const QString passwords = m_dir.filePath(QStringLiteral("passwords"));
        QProcess passwd;
        passwd.start(QStringLiteral("mosquitto_passwd"), {QStringLiteral("-c"), QStringLiteral("-b"), passwords, m_user, m_password});
        if (!passwd.waitForFinished(10000) || passwd.exitCode() != 0) {
            errInfo = QStringLiteral("mosquitto_passwd failed: ") + QString::fromUtf8(passwd.readAllStandardError());
            return false;
        }
        config += QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(passwords);
    }
    QFile file(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        errInfo = QStringLiteral("cannot write the broker's configuration");
        return false;
    }
    // Closing flushes the text to disk before mosquitto reads it.
    file.close();
    m_broker = std::make_unique<QProcess>();
    // Append keeps the output of earlier runs when the broker is restarted.
    m_broker->setStandardOutputFile(m_dir.filePath(QStringLiteral("mosquitto.out")), QIODevice::Append);
    m_broker->setStandardErrorFile(m_dir.filePath(QStringLiteral("mosquitto.err")), QIODevice::Append);
    m_broker->start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), file.fileName()});
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // Checked in each round so that a broker that cannot start or exits early is reported at
        // once, not after the full ten seconds.
        if (m_broker->state() == QProcess::NotRunning) {
            errInfo = QStringLiteral("mosquitto exited (is it installed? ./setup.sh)");
            return false;
        }
        // A fresh socket for each attempt. A plain TCP connection is enough even with TLS, since
        // only listening is tested.
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    errInfo = QStringLiteral("mosquitto does not listen on port %1").arg(m_port);
    return false;
}

// Ends the process with SIGKILL, so the broker cannot say goodbye to its clients. Without a
// running broker object it does nothing, which lets the destructor call it after a test already
// has.
void CBrokerFixture::kill()
{
    if (!m_broker)
        return;
    m_broker->kill();
    m_broker->waitForFinished(5000);
    m_broker.reset();
}

QStringList CBrokerFixture::clientArgs() const
{
    QStringList args {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port)};
    if (!m_user.isEmpty())
        args << QStringLiteral("-u") << m_user << QStringLiteral("-P") << m_password;
    if (!m_caFile.isEmpty())
        args << QStringLiteral("--cafile") << m_caFile;
    return args;
}

QStringList CBrokerFixture::retained(const QString& filter) const
{
    QProcess sub;
    // -v puts the topic before each payload, and -W 1 makes the subscriber leave after a second,
    // so an empty result is a normal answer and not an error.
    sub.start(QStringLiteral("mosquitto_sub"),
              clientArgs() + QStringList {QStringLiteral("-t"), filter, QStringLiteral("-v"), QStringLiteral("--retained-only"),
                                          QStringLiteral("-W"), QStringLiteral("1")});
    sub.waitForFinished(10000);
    return QString::fromUtf8(sub.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
