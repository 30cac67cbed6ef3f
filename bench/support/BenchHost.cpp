/*
 * Brings up the host and four floor servers on loopback, and hands out what a client needs to
 * reach the host. setUp comes first, since it fills the port and token that options() copies. Lag
 * figures come from the running host through a control command, and LagText turns the answer, or
 * the error put into it, into one line. tearDown stops the host alone; the floors end with their
 * own objects.
 */
#include "BenchHost.h"

namespace {

// A variable that is set but empty counts as missing here, so it gets the default too; any other
// value from the caller's environment wins.
void DefaultEnvironment(const char* name, const char* value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}

} // namespace

bool CBenchHost::setUp(QString& errInfo, const QByteArray& serverSettings)
{
    qputenv("GLEANIX_HOST_LAG_PROBE", "1");
    if (!m_host.prepare(errInfo))
        return false;
    // The settings go in after prepare and before the start, so that the server finds them when it
    // comes up.
    const QString settingsFile = m_host.applDir() + QStringLiteral("/orlo/OrloNetServer.ini");
    if (!serverSettings.isEmpty() && !CHostFixture::writeFile(settingsFile, serverSettings)) {
        errInfo = QStringLiteral("Cannot write %1").arg(settingsFile);
        return false;
    }
    // The chain stops at the first failure, whose text stays in errInfo. The token is read only
    // once the host has started.
    return m_host.startWithServer(m_port, errInfo)
        && COrloClient::readTokenFile(COrloClient::defaultTokenFile(m_host.applDir()), m_token, errInfo)
        && m_floor.start(CHostFixture::executable(QStringLiteral("orlo-floor-server")), errInfo)
        && m_callbackFloor.start(CHostFixture::executable(QStringLiteral("orlo-floor-server")), errInfo,
                                 COrloFloor::Api::Callback)
        && m_hybridFloor.start(CHostFixture::executable(QStringLiteral("orlo-floor-server")), errInfo,
                               COrloFloor::Api::Hybrid)
        && m_asyncStreamsFloor.start(CHostFixture::executable(QStringLiteral("orlo-floor-server")), errInfo,
                                     COrloFloor::Api::AsyncStreams);
}

bool CBenchHost::tearDown(QString& errInfo)
{
    return m_host.stop(errInfo, 60000);
}

COrloClient::COptions CBenchHost::options() const
{
    COrloClient::COptions options;
    options.server = QStringLiteral("127.0.0.1:%1").arg(m_port);
    options.token = m_token;
    return options;
}

QJsonObject CBenchHost::lag(bool reset)
{
    QJsonObject answer;
    QString errInfo;
    // A failed command still yields an object; its "error" key is what LagText checks first.
    if (!m_host.ctl(reset ? QStringList{"lag", "reset"} : QStringList{"lag"}, answer, errInfo))
        answer.insert(QStringLiteral("error"), errInfo);
    return answer;
}

void CBenchHost::setDefaultEnvironment(const char* buildTree, const char* sourceTree)
{
    DefaultEnvironment("GLEANIX_BUILD_DIR", buildTree);
    DefaultEnvironment("GLEANIX_SOURCE_DIR", sourceTree);
    DefaultEnvironment("QT_QPA_PLATFORM", "offscreen");
}

QString LagText(const QJsonObject& lag)
{
    if (lag.contains(QStringLiteral("error")))
        return QStringLiteral("no lag figures: %1").arg(lag.value(QStringLiteral("error")).toString());
    const auto part = [&](const char* name) {
        // A missing figure reads as 0.0.
        const QJsonObject figures = lag.value(QLatin1String(name)).toObject();
        return QStringLiteral("%1 p99 %2 ms, max %3 ms")
            .arg(QLatin1String(name))
            .arg(figures.value(QStringLiteral("p99Ms")).toDouble(), 0, 'f', 1)
            .arg(figures.value(QStringLiteral("maxMs")).toDouble(), 0, 'f', 1);
    };
    return part("timer") + QStringLiteral("; ") + part("posted");
}
