// End-to-end: the host keeps serving while an attacker floods it with
// connections, under a low limit of open descriptors: the metrology link with
// the real orlo-cli, the operator panel through gleanix-ctl.
#include "HostFixture.h"
#include "RawHttp2Client.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

// The host runs with this soft limit of open descriptors.
constexpr rlim_t kHostFileLimit = 256;

int OpenFilesOf(qint64 pid)
{
    return static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot).size());
}

} // namespace

class TestE2eConnections final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tokenlessFloodLeavesRoomForClientsAndPanel();
    void descriptorExhaustionIsOutlived();

private:
    // Starts the host with the server settings and the low descriptor limit.
    bool startHost(const QByteArray& serverSettings, QString& errInfo);
    // orlo-cli read-r 0 1 against the host; true when it succeeded.
    bool readR(QString& errInfo);
    bool panelAnswers(QString& errInfo);

    std::unique_ptr<CHostFixture> m_host;
    quint16 m_port = 0;
};

void TestE2eConnections::init()
{
    m_host = std::make_unique<CHostFixture>();
}

void TestE2eConnections::cleanup()
{
    m_host->setKeepInstallation(QTest::currentTestFailed());
    m_host.reset();
}

bool TestE2eConnections::startHost(const QByteArray& serverSettings, QString& errInfo)
{
    if (!m_host->prepare(errInfo))
        return false;
    const QString settingsFile = m_host->applDir() + QStringLiteral("/orlo/OrloNetServer.ini");
    if (!CHostFixture::writeFile(settingsFile, "[OrloNetServer]\n" + serverSettings)) {
        errInfo = QStringLiteral("cannot write %1").arg(settingsFile);
        return false;
    }
    // The host inherits the limit; this process keeps its own once the host runs.
    rlimit saved {};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit low = saved;
    low.rlim_cur = kHostFileLimit;
    setrlimit(RLIMIT_NOFILE, &low);
    const bool started = m_host->startWithServer(m_port, errInfo);
    setrlimit(RLIMIT_NOFILE, &saved);
    return started;
}

bool TestE2eConnections::readR(QString& errInfo)
{
    QProcess cli;
    cli.start(CHostFixture::executable(QStringLiteral("orlo-cli")),
              {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("--app-dir"),
               m_host->applDir(), QStringLiteral("read-r"), QStringLiteral("0"), QStringLiteral("1")});
    if (!cli.waitForFinished(60000)) {
        cli.kill();
        cli.waitForFinished();
    }
    errInfo = QString::fromUtf8(cli.readAllStandardError()).trimmed();
    return cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0;
}

bool TestE2eConnections::panelAnswers(QString& errInfo)
{
    QJsonObject answer;
    return m_host->ctl({QStringLiteral("show")}, answer, errInfo);
}

void TestE2eConnections::tokenlessFloodLeavesRoomForClientsAndPanel()
{
    QString errInfo;
    QVERIFY2(startHost("unauthenticated_close_ms=3000\n", errInfo), qPrintable(errInfo));
    const int before = OpenFilesOf(m_host->processId());
    QTRY_VERIFY(m_host->readLog().contains(QStringLiteral("Start ORLO Net Server succeeded")));

    // More connections than the host may open descriptors, none of them with a call.
    std::vector<std::unique_ptr<CRawHttp2Client>> flood;
    for (int i = 0; i < 400; ++i) {
        auto attacker = std::make_unique<CRawHttp2Client>();
        std::string why;
        if (attacker->connect("127.0.0.1", m_port, "127.0.0.2", why))
            flood.push_back(std::move(attacker));
    }
    QVERIFY(!flood.empty());
    QVERIFY2(OpenFilesOf(m_host->processId()) < static_cast<int>(kHostFileLimit), "the host ran out of descriptors");
    QVERIFY2(panelAnswers(errInfo), qPrintable(errInfo));
    QVERIFY2(readR(errInfo), qPrintable(errInfo));

    // Each is closed once its time without the token is over, and the host is back where it was.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(flood.begin(), flood.end(),
                                         [](const auto& attacker) { return attacker->closedByServer(0); }),
                             60000);
    QTRY_VERIFY_WITH_TIMEOUT(OpenFilesOf(m_host->processId()) <= before + 4, 30000);
    QVERIFY2(readR(errInfo), qPrintable(errInfo));
    QVERIFY2(panelAnswers(errInfo), qPrintable(errInfo));
    QVERIFY2(m_host->stop(errInfo), qPrintable(errInfo));
}

void TestE2eConnections::descriptorExhaustionIsOutlived()
{
    QString errInfo;
    QVERIFY2(startHost(QByteArray(), errInfo), qPrintable(errInfo));
    QTRY_VERIFY(m_host->readLog().contains(QStringLiteral("Start ORLO Net Server succeeded")));
    const qint64 pid = m_host->processId();

    // Connections to the control socket take every descriptor the host has left.
    std::vector<std::unique_ptr<QLocalSocket>> panels;
    const QString socketPath = m_host->installDir() + QStringLiteral("/gleanix-host.sock");
    for (int i = 0; i < static_cast<int>(kHostFileLimit) + 50; ++i) {
        auto panel = std::make_unique<QLocalSocket>();
        panel->connectToServer(socketPath);
        if (panel->waitForConnected(5000))
            panels.push_back(std::move(panel));
    }
    QTRY_VERIFY_WITH_TIMEOUT(OpenFilesOf(pid) >= static_cast<int>(kHostFileLimit) - 8, 30000);

    // A client that comes now finds no descriptor: its connection is taken and closed.
    CRawHttp2Client late;
    std::string why;
    QVERIFY2(late.connect("127.0.0.1", m_port, std::string(), why), why.c_str());
    QTRY_VERIFY_WITH_TIMEOUT(late.closedByServer(50), 30000);

    // Once the descriptors are free, the panel and the link answer again.
    panels.clear();
    QTRY_VERIFY_WITH_TIMEOUT(OpenFilesOf(pid) < static_cast<int>(kHostFileLimit) / 2, 30000);
    QVERIFY2(panelAnswers(errInfo), qPrintable(errInfo));
    QVERIFY2(readR(errInfo), qPrintable(errInfo));
    QVERIFY2(m_host->stop(errInfo), qPrintable(errInfo));
}

QTEST_GUILESS_MAIN(TestE2eConnections)
#include "tst_e2e_connections.moc"
