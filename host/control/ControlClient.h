#pragma once

#include "ControlGlobal.h"

#include <QJsonObject>
#include <QStringList>

// Client side of the host's control socket: one request, one answer, blocking. For
// command-line tools and tests; not for the GUI thread of the host itself.
class HOSTCONTROL_EXPORT CControlClient
{
public:
    static constexpr int DefaultTimeoutMs = 30000;

    // The socket of the host running on an installation folder.
    static QString socketPath(const QString& installDir);

    // Sends the command and waits for its answer. False with errInfo when the host
    // cannot be reached or the answer is not JSON; otherwise true, even when the
    // answer's "ok" is false.
    static bool request(const QString& installDir, const QString& command, const QStringList& args,
                        QJsonObject& answer, QString& errInfo, int nTimeoutMs = DefaultTimeoutMs);
};
