/*
 * Runs one floor server as a child process and learns its port from the first line it prints.
 * start() must succeed before options() names a usable address.
 */
#include "OrloFloor.h"

#include <QMap>

COrloFloor::~COrloFloor()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The end of its standard input is the child's cue to leave; it is killed only if still
    // running after 5 s.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(1000);
}

bool COrloFloor::start(const QString& executable, QString& errInfo, Api api)
{
    // Errors pass through to our own standard error, while standard output stays readable for the
    // port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments {QStringLiteral("0")};
    static const QMap<Api, QString> options {{Api::Callback, QStringLiteral("--callback")},
                                             {Api::Hybrid, QStringLiteral("--hybrid")},
                                             {Api::AsyncStreams, QStringLiteral("--async-streams")}};
    if (options.contains(api))
        arguments.prepend(options.value(api));
    m_process.start(executable, arguments);
    if (!m_process.waitForStarted(10000)) {
        errInfo = QStringLiteral("Cannot start %1: %2").arg(executable, m_process.errorString());
        return false;
    }
    // Each wait lasts up to 10 s, and output without a line end waits again. "listening 50051"
    // gives port 50051; a timeout, an early exit or other text gives 0, hence failure.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
    }
    const QByteArray line = m_process.readLine().trimmed();
    const QByteArray prefix("listening ");
    m_port = line.startsWith(prefix) ? static_cast<quint16>(line.mid(prefix.size()).toUInt()) : 0;
    if (m_port == 0) {
        errInfo = QStringLiteral("%1 did not start serving (said \"%2\")").arg(executable, QString::fromUtf8(line));
        return false;
    }
    return true;
}

COrloClient::COptions COrloFloor::options() const
{
    COrloClient::COptions options;
    options.server = QStringLiteral("127.0.0.1:%1").arg(m_port);
    options.token = QStringLiteral("-");
    return options;
}
