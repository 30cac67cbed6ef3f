// bench_chain: figures of the metrology link through the whole chain. The real
// gleanix-host runs headless on a temporary installation with the plug-in and
// its server library; COrloClient calls it over loopback TCP, so every R
// parameter read goes client -> server library -> callback bridge -> GUI
// thread of the host -> NC access on the virtual NC -> back. Ping is answered
// by the server library alone: the floor of the link on this machine.
#include "BenchFigures.h"
#include "HostFixture.h"
#include "OrloClient.h"
#include "OrloLoad.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kLatencyCalls = 20000;
constexpr int kWarmUpCalls = 1000;
constexpr int kRoundCalls = 500;
constexpr int kRateSeconds = 2;
constexpr qint64 kTransferBytes = 64LL * 1024 * 1024;

class CChain final {
public:
    bool setUp(QString& errInfo)
    {
        if (!m_host.prepare(errInfo))
            return false;
        return m_host.startWithServer(m_port, errInfo)
            && COrloClient::readTokenFile(COrloClient::defaultTokenFile(m_host.applDir()), m_token, errInfo);
    }

    bool tearDown(QString& errInfo) { return m_host.stop(errInfo, 60000); }

    COrloClient::COptions options() const
    {
        COrloClient::COptions options;
        options.server = QStringLiteral("127.0.0.1:%1").arg(m_port);
        options.token = m_token;
        return options;
    }

    quint16 port() const { return m_port; }
    const CHostFixture& host() const { return m_host; }

private:
    CHostFixture m_host;
    quint16 m_port = 0;
    QString m_token;
};

// --- 1: latency of one R parameter read against Ping ------------------------

void BenchLatency(const CChain& chain)
{
    COrloClient client(chain.options());
    QString errInfo;
    QList<double> values;
    int failed = 0;
    const auto readR = [&] { failed += client.readR(0, 10, values, errInfo) ? 0 : 1; };
    const auto ping = [&] { failed += client.ping(errInfo) ? 0 : 1; };
    Latencies(kWarmUpCalls, readR);
    Latencies(kWarmUpCalls, ping);
    failed = 0;
    // Rounds of both kinds in turn, so that both see the same load of the machine.
    std::vector<double> r;
    std::vector<double> p;
    for (int round = 0; round < kLatencyCalls / kRoundCalls; ++round) {
        const auto readSamples = Latencies(kRoundCalls, readR);
        const auto pingSamples = Latencies(kRoundCalls, ping);
        r.insert(r.end(), readSamples.begin(), readSamples.end());
        p.insert(p.end(), pingSamples.begin(), pingSamples.end());
    }
    std::printf("\n[1] latency, %d sequential calls of each kind on one connection, in turns of %d\n",
                kLatencyCalls, kRoundCalls);
    std::printf("    read-r R0..R9 (whole chain): median %7.1f us, p99 %7.1f us\n", Percentile(r, 0.5),
                Percentile(r, 0.99));
    std::printf("    no-op call (Ping):           median %7.1f us, p99 %7.1f us\n", Percentile(p, 0.5),
                Percentile(p, 0.99));
    std::printf("    ratio read-r / Ping: median %.2f, p99 %.2f\n", Percentile(r, 0.5) / Percentile(p, 0.5),
                Percentile(r, 0.99) / Percentile(p, 0.99));
    if (failed > 0)
        std::printf("    FAILED calls: %d (last: %s)\n", failed, qPrintable(errInfo));
}

// --- 2: reads per second with concurrent clients -----------------------------

void BenchRate(const CChain& chain)
{
    std::printf("\n[2] successful calls per second, each client its own connection and thread, %d s each\n",
                kRateSeconds);
    for (const int clients : {1, 8, 32}) {
        const double reads = CallRate(chain.options(), clients, kRateSeconds, false);
        const double pings = CallRate(chain.options(), clients, kRateSeconds, true);
        std::printf("    %2d client(s): read-r %8.0f/s   Ping %8.0f/s   (read-r / Ping %.2f)\n", clients, reads,
                    pings, pings > 0 ? reads / pings : 0.0);
    }
}

// --- 3: transfer throughput --------------------------------------------------

bool SameSize(const QString& a, const QString& b)
{
    return QFileInfo(a).size() == QFileInfo(b).size();
}

void BenchTransfer(const CChain& chain)
{
    QTemporaryDir local;
    const QString source = local.filePath(QStringLiteral("CHAINBIG.MPF"));
    if (!WritePatternFile(source, kTransferBytes)) {
        std::printf("\n[3] cannot write the test file\n");
        return;
    }
    COrloClient client(chain.options());
    QString errInfo;
    QElapsedTimer timer;

    timer.start();
    const bool copied = QFile::copy(source, local.filePath(QStringLiteral("copy.bin")));
    const qint64 copyNs = timer.nsecsElapsed();
    QFile::remove(local.filePath(QStringLiteral("copy.bin")));

    timer.start();
    const bool uploaded = client.uploadFile(1, source, errInfo); // a program: lands in the NC's program folder
    const qint64 uploadNs = timer.nsecsElapsed();
    const QString uploadError = errInfo;

    const QString target = local.filePath(QStringLiteral("down.bin"));
    timer.start();
    const bool downloaded = uploaded
        && client.downloadFile(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/CHAINBIG.MPF"), target, errInfo)
        && SameSize(source, target);
    const qint64 downloadNs = timer.nsecsElapsed();

    std::printf("\n[3] 64 MiB file (MiB/s = 2^20 bytes per second)\n");
    std::printf("    plain local file copy:                     %7.1f MiB/s%s\n", MiBPerSecond(kTransferBytes, copyNs),
                copied ? "" : " FAILED");
    std::printf("    upload   (client -> host -> NC program):   %7.1f MiB/s (%.2f of the copy)%s%s\n",
                MiBPerSecond(kTransferBytes, uploadNs), static_cast<double>(copyNs) / static_cast<double>(uploadNs),
                uploaded ? "" : " FAILED: ", qPrintable(uploaded ? QString() : uploadError));
    std::printf("    download (NC program -> host -> client):   %7.1f MiB/s (%.2f of the copy)%s%s\n",
                MiBPerSecond(kTransferBytes, downloadNs),
                static_cast<double>(copyNs) / static_cast<double>(downloadNs), downloaded ? "" : " FAILED: ",
                qPrintable(downloaded ? QString() : errInfo));
}

// The host's test support finds the build and source trees through the
// environment, as CTest sets it for the end-to-end suites.
void DefaultEnvironment(const char* name, const char* value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    DefaultEnvironment("GLEANIX_BUILD_DIR", GLEANIX_BUILD_TREE);
    DefaultEnvironment("GLEANIX_SOURCE_DIR", GLEANIX_SOURCE_TREE);
    DefaultEnvironment("QT_QPA_PLATFORM", "offscreen");
    CChain chain;
    QString errInfo;
    if (!chain.setUp(errInfo)) {
        std::fprintf(stderr, "Cannot start gleanix-host with the server: %s\n", qPrintable(errInfo));
        return 1;
    }
    std::printf("bench_chain: gleanix-host with the plug-in on 127.0.0.1:%u, %s build, %u cores\n", chain.port(),
                *GLEANIX_BUILD_TYPE ? GLEANIX_BUILD_TYPE : "unnamed", std::thread::hardware_concurrency());
    BenchLatency(chain);
    BenchRate(chain);
    BenchTransfer(chain);
    if (!chain.tearDown(errInfo)) {
        std::fprintf(stderr, "gleanix-host did not stop cleanly: %s\n", qPrintable(errInfo));
        return 1;
    }
    return 0;
}
