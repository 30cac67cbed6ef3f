/*
 * Drives one server instance through CServerLibrary, with CTestHost answering its callbacks. The
 * constructor writes the settings, create() loads the library and makes the instance, and start()
 * opens the port that server() and the clients use. The calls have to come in that order.
 */
#include "ServerFixture.h"

#include "ServerLibrary.h"
#include "TestHost.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

CServerFixture::CServerFixture(const QString& settings)
{
    QDir().mkpath(orloDir());
    if (!settings.isEmpty()) {
        QFile ini(orloDir() + QStringLiteral("/OrloNetServer.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[OrloNetServer]\n" + settings.toUtf8() + "\n");
    }
}

CServerFixture::~CServerFixture()
{
    release();
}

bool CServerFixture::create()
{
    QString errInfo;
    if (!CServerLibrary::instance().load(errInfo))
        return false;
    // Zeroed, so a buffer that the library leaves alone reads as an empty path.
    char journal[1024] = {};
    char answer[1024] = {};
    // Kept in a variable because constData() is only valid as long as the byte array lives.
    const QByteArray dir = m_dir.path().toLocal8Bit();
    m_created = CServerLibrary::instance().createInstance(dir.constData(), CTestHost::instance().table(),
                                                          ORLO_CB_COUNT, journal, sizeof journal, answer,
                                                          sizeof answer);
    m_journalDir = QString::fromUtf8(journal);
    m_answerDir = QString::fromUtf8(answer);
    return m_created;
}

bool CServerFixture::start(const QString& address)
{
    // Chosen once and then kept, so a server started again after stop() is found at the same
    // address by existing clients.
    if (m_port == 0)
        m_port = freePort();
    return CServerLibrary::instance().startServer(address.toLocal8Bit().constData(), m_port);
}

void CServerFixture::stop()
{
    CServerLibrary::instance().stopServer();
}

void CServerFixture::release()
{
    // The flag makes a second call harmless, such as the destructor's after an explicit release().
    // The temporary folder is a member and is removed only after the destructor has released the
    // instance.
    if (m_created)
        CServerLibrary::instance().releaseInstance();
    m_created = false;
}

quint16 CServerFixture::freePort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free one; the probe gives it up again on return.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString CServerFixture::token() const
{
    QString token;
    QString errInfo;
    COrloClient::readTokenFile(tokenFile(), token, errInfo);
    return token;
}

QString CServerFixture::logText() const
{
    QFile log(orloDir() + QStringLiteral("/logs/OrloNetServer.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

std::unique_ptr<COrloClient> CServerFixture::clientWithToken(const QString& token) const
{
    COrloClient::COptions options;
    options.server = server();
    options.token = token;
    return std::make_unique<COrloClient>(options);
}
