/*
 * Sends one JSON request line over the host's local socket and blocks until one answer line has
 * come back. Each request makes its own connection, which closes when the socket goes out of
 * scope. On failure the caller gets false and a message, and answer stays untouched.
 */
#include "ControlClient.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>

QString CControlClient::socketPath(const QString& installDir)
{
    return QDir(installDir).absoluteFilePath(QStringLiteral("gleanix-host.sock"));
}

bool CControlClient::request(const QString& installDir, const QString& command, const QStringList& args,
                             QJsonObject& answer, QString& errInfo, int nTimeoutMs)
{
    const QString path = socketPath(installDir);
    if (!QFileInfo::exists(path)) {
        errInfo = QStringLiteral("no host runs for the installation %1 (there is no %2)").arg(installDir, path);
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(nTimeoutMs)) {
        // A host that was killed leaves its socket file behind, with nobody listening.
        const bool noHost = socket.error() == QLocalSocket::ConnectionRefusedError
                            || socket.error() == QLocalSocket::ServerNotFoundError;
        errInfo = noHost ? QStringLiteral("no host runs for the installation %1 (%2 is left over from a host that "
                                          "ended)").arg(installDir, path)
                         : QStringLiteral("cannot connect to the host at %1: %2").arg(path, socket.errorString());
        return false;
    }
    const QJsonObject request{{QStringLiteral("command"), command},
                              {QStringLiteral("args"), QJsonArray::fromStringList(args)}};
    // Compact JSON holds no raw line break, since those inside strings are escaped, so the one
    // added here marks the end of the request.
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');

    // The answer gets a full timeout of its own after the connect wait, so with 30000 ms a call
    // can block for nearly 60 s. Pieces that arrive do not extend it.
    QDeadlineTimer deadline(nTimeoutMs);
    QByteArray line;
    while (!line.endsWith('\n')) {
        // Buffered bytes are read first: waitForReadyRead waits for new data and would time out on
        // an answer that has already arrived in full.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            errInfo = QStringLiteral("no answer from the host at %1: %2").arg(path, socket.errorString());
            return false;
        }
        line += socket.readLine();
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (!document.isObject()) {
        errInfo = QStringLiteral("the host's answer is not a JSON object: %1").arg(error.errorString());
        return false;
    }
    answer = document.object();
    return true;
}
