// What a client may hold of the server's connections, with and without the
// token: the server library loaded as the plug-in loads it, attacked over
// loopback by a raw HTTP/2 client, next to a well-behaved client.
#include "RawHttp2Client.h"
#include "ServerFixture.h"
#include "ServerLibrary.h"
#include "TestHost.h"

#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

CServerLibrary& Lib()
{
    return CServerLibrary::instance();
}

CTestHost& Host()
{
    return CTestHost::instance();
}

const std::string kPing = "/orlo.v1.Orlo/Ping";

// The connections of clients, how many of them the server still keeps.
int OpenCount(std::vector<std::unique_ptr<CRawHttp2Client>>& clients)
{
    int open = 0;
    for (auto& client : clients)
        open += client->closedByServer(0) ? 0 : 1;
    return open;
}

// The threads of this process (the server library runs in it).
int ThreadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

} // namespace

class TestOrloConnections final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectionBreakingARuleIsClosed_data();
    void connectionBreakingARuleIsClosed();
    void connectionsAreLimitedPerAddressAndInTotal();
    void repeatedRefusalsShareOneLogLine();
    void floodOfCallsTakesBoundedThreads();

private:
    bool startServer(const QString& settings);
    std::unique_ptr<CRawHttp2Client> rawClient(const std::string& source = std::string());

    std::unique_ptr<CServerFixture> m_server;
};

void TestOrloConnections::initTestCase()
{
    QString errInfo;
    QVERIFY2(Lib().load(errInfo), qPrintable(errInfo));
}

void TestOrloConnections::init()
{
    Host().reset();
}

void TestOrloConnections::cleanup()
{
    m_server.reset();
}

bool TestOrloConnections::startServer(const QString& settings)
{
    m_server = std::make_unique<CServerFixture>(settings);
    return m_server->create() && m_server->start();
}

std::unique_ptr<CRawHttp2Client> TestOrloConnections::rawClient(const std::string& source)
{
    auto client = std::make_unique<CRawHttp2Client>();
    std::string errInfo;
    if (!client->connect("127.0.0.1", m_server->port(), source, errInfo))
        qWarning("raw connection failed: %s", errInfo.c_str());
    return client;
}

void TestOrloConnections::connectionBreakingARuleIsClosed_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("calls"); // of the connection that breaks a rule
    QTest::addColumn<QString>("logged");
    QTest::newRow("no call at all") << "unauthenticated_close_ms=1500" << "none"
                                    << "Connection closed: no call with a valid token within 1500 ms.";
    QTest::newRow("only refused calls") << "unauthenticated_close_ms=600000" << "refused"
                                        << "Connection closed: calls refused, none with a valid token.";
    QTest::newRow("calls reset as fast as they open")
        << "max_cancelled_calls_per_second=50" << "reset"
        << "Connection closed: calls cancelled faster than any client needs (more than 50 a second).";
}

void TestOrloConnections::connectionBreakingARuleIsClosed()
{
    QFETCH(QString, settings);
    QFETCH(QString, calls);
    QFETCH(QString, logged);
    QVERIFY(startServer(settings));
    const std::string token = m_server->token().toStdString();
    // Opened together: whatever closes the one too early closes the other as well.
    auto attacker = rawClient();
    auto wellBehaved = rawClient();
    QVERIFY(attacker->isOpen() && wellBehaved->isOpen());
    QVERIFY(wellBehaved->openCalls(1, kPing, token, false));
    QElapsedTimer age;
    age.start();
    if (calls == "refused")
        QVERIFY(attacker->openCalls(20, kPing, "not-the-token", false));
    else if (calls == "reset")
        QVERIFY(attacker->openCalls(2000, kPing, token, true) || attacker->closedByServer(0));
    QTRY_VERIFY_WITH_TIMEOUT(attacker->closedByServer(50), 60000);
    if (calls == "none")
        QVERIFY2(age.elapsed() >= 1400, qPrintable(QString::number(age.elapsed())));
    QVERIFY2(!wellBehaved->closedByServer(0), qPrintable(m_server->logText()));
    QVERIFY(wellBehaved->openCalls(1, kPing, token, false));
    QVERIFY(!wellBehaved->closedByServer(0));
    QTRY_VERIFY(m_server->logText().contains(logged));
}

void TestOrloConnections::connectionsAreLimitedPerAddressAndInTotal()
{
    QVERIFY(startServer("max_connections_per_address=4\nmax_connections=6\nunauthenticated_close_ms=600000"));
    // Ten from one address: the newest four stay, each new one took the place of the
    // oldest that had not shown the token.
    std::vector<std::unique_ptr<CRawHttp2Client>> fromOne;
    for (int i = 0; i < 10; ++i)
        fromOne.push_back(rawClient("127.0.0.2"));
    QTRY_COMPARE(OpenCount(fromOne), 4);
    for (int i = 6; i < 10; ++i)
        QVERIFY2(!fromOne[i]->closedByServer(0), qPrintable(QString::number(i)));

    // The total: three more from another address leave six connections in all.
    std::vector<std::unique_ptr<CRawHttp2Client>> fromOther;
    for (int i = 0; i < 3; ++i)
        fromOther.push_back(rawClient("127.0.0.3"));
    QTRY_COMPARE(OpenCount(fromOne) + OpenCount(fromOther), 6);
    QCOMPARE(OpenCount(fromOther), 3);

    // A client with the token gets its place, and keeps it against the ones without.
    auto client = m_server->client();
    QString errInfo;
    QVERIFY2(client->ping(errInfo), qPrintable(errInfo));
    for (int i = 0; i < 6; ++i)
        fromOther.push_back(rawClient("127.0.0.3"));
    QVERIFY2(client->ping(errInfo), qPrintable(errInfo));
    QTRY_VERIFY(OpenCount(fromOne) + OpenCount(fromOther) <= 5);
    QVERIFY2(client->ping(errInfo), qPrintable(errInfo));
    QTRY_VERIFY(m_server->logText().contains("Connection closed: room made for a new connection"));
}

void TestOrloConnections::repeatedRefusalsShareOneLogLine()
{
    QVERIFY(startServer("refusal_log_interval_ms=300"));
    int sent = 0;
    for (int i = 0; i < 10; ++i) {
        auto attacker = rawClient();
        sent += attacker->openCalls(50, kPing, "not-the-token", false) ? 50 : 0;
        attacker->closedByServer(5000);
    }
    QVERIFY(sent > 0);
    const QRegularExpression summary(
        QStringLiteral("Calls refused, repeated: Call refused: Invalid access token\\. Address=127\\.0\\.0\\.1, "
                       "Count=(\\d+), IntervalMs=\\d+"));
    const auto summed = [&] {
        long count = 0;
        auto matches = summary.globalMatch(m_server->logText());
        while (matches.hasNext())
            count += matches.next().captured(1).toLong();
        return count;
    };
    // Every refusal but the first is counted in a summary; none has a line of its own.
    QTRY_VERIFY_WITH_TIMEOUT(summed() > 0 && m_server->logText().count("| Call refused: Invalid access token.") == 1,
                             10000);
    const long counted = summed();
    QVERIFY2(counted < sent, qPrintable(QString::number(counted)));
    QVERIFY(m_server->logText().count(QStringLiteral("\n")) < 40);

}

void TestOrloConnections::floodOfCallsTakesBoundedThreads()
{
    // A flood of calls must not take a thread each: gRPC's synchronous API took thousands.
    // Two calls run and two wait at most; gRPC's and the library's other threads (its
    // executor, timers, the library's workers) are a few dozen.
    QVERIFY(startServer("max_concurrent_calls=2\nmax_queued_calls=2\nmax_cancelled_calls_per_second=1000000\n"
                        "unauthenticated_close_ms=600000"));
    constexpr int kBound = 2 + 2 + 96;
    const int before = ThreadCount();
    QVERIFY(before > 0);
    std::atomic<bool> flooding {true};
    std::atomic<int> most {before};
    std::thread sampler([&] {
        while (flooding) {
            most = std::max(most.load(), ThreadCount());
            std::this_thread::yield();
        }
    });
    std::vector<std::unique_ptr<CRawHttp2Client>> attackers;
    for (int i = 0; i < 4; ++i)
        attackers.push_back(rawClient());
    for (int round = 0; round < 5; ++round) {
        for (auto& attacker : attackers)
            attacker->openCalls(2000, kPing, std::string(), true);
    }
    // The server has worked through the flood once a client behind it is answered and its
    // threads are back.
    auto client = m_server->client();
    QString errInfo;
    QTRY_VERIFY(client->ping(errInfo) && ThreadCount() <= before + kBound);
    flooding = false;
    sampler.join();
    QVERIFY2(most - before <= kBound, qPrintable(QStringLiteral("%1 threads more").arg(most - before)));
}

QTEST_GUILESS_MAIN(TestOrloConnections)
#include "tst_orloconnections.moc"
