/*
 * Maps a gRPC status code, the text that came with it and the facts of the call to a status name
 * or a plain sentence. The sentence is picked by code first; the error text is searched just for
 * UNAVAILABLE, where one code covers two different causes. Nothing here keeps state, so the
 * functions can be called in any order.
 */
#include "FailureText.h"

#include <QLocale>

QString CFailureText::statusName(grpc::StatusCode code)
{
    // Indexed by the numeric value of the gRPC code, 0 to 16, so the order must stay exactly that
    // of the enum.
    static const char* const names[] = {"OK", "CANCELLED", "UNKNOWN", "INVALID_ARGUMENT", "DEADLINE_EXCEEDED",
                                        "NOT_FOUND", "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED",
                                        "FAILED_PRECONDITION", "ABORTED", "OUT_OF_RANGE", "UNIMPLEMENTED",
                                        "INTERNAL", "UNAVAILABLE", "DATA_LOSS", "UNAUTHENTICATED"};
    const int index = static_cast<int>(code);
    // A value outside the table reads as UNKNOWN instead of running past its end: 16 gives
    // UNAUTHENTICATED, 17 gives UNKNOWN.
    return QLatin1String(index >= 0 && index < 17 ? names[index] : "UNKNOWN");
}

bool CFailureText::neverConnected(const QString& errInfo)
{
    // gRPC's texts for a connection that was never made: nobody listens, the
    // name does not resolve, or no route leads there.
    static const char* const marks[] = {"failed to connect", "Connection refused", "DNS resolution failed",
                                        "No route to host", "Network is unreachable"};
    for (const char* mark : marks) {
        if (errInfo.contains(QLatin1String(mark), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString CFailureText::seconds(int timeoutMs)
{
    // Dividing by 1000.0 keeps fractions, and the shortest form drops trailing zeros: 1500 gives
    // "1.5", 30000 gives "30".
    return QString::number(timeoutMs / 1000.0, 'g', QLocale::FloatingPointShortest);
}

QString CFailureText::sentence(grpc::StatusCode code, const QString& errInfo, const CCall& call)
{
    switch (code) {
    case grpc::StatusCode::OK:
        return errInfo; // the CNC side's own answer, already meant for people
    case grpc::StatusCode::UNAUTHENTICATED:
        // Both values go into one arg() call, so a "%1" inside errInfo is not itself replaced, as
        // it could be with chained calls.
        return QStringLiteral("The server at %1 refused the access token (%2); use the token file of that "
                              "installation (--token-file or --app-dir)")
            .arg(call.server, errInfo);
    case grpc::StatusCode::UNAVAILABLE:
        // A text that matches none of the known marks falls through to the sentence that quotes
        // it, so no detail is lost.
        if (neverConnected(errInfo))
            return QStringLiteral("No Orlo server answers at %1; check that the HMI runs with its server enabled "
                                  "and that --server names its address and port")
                .arg(call.server);
        return QStringLiteral("The server at %1 could not carry the call: %2").arg(call.server, errInfo);
    case grpc::StatusCode::DEADLINE_EXCEEDED:
        // Without a deadline of our own there is no number of seconds to name; the sentences below
        // would say "0 s".
        if (call.timeoutMs <= 0)
            return QStringLiteral("The call's deadline passed: %1").arg(errInfo);
        if (call.command == QLatin1String("msg"))
            return QStringLiteral("Not answered within %1 s; the box was closed").arg(seconds(call.timeoutMs));
        return QStringLiteral("No answer within %1 s").arg(seconds(call.timeoutMs));
    case grpc::StatusCode::CANCELLED:
        return QStringLiteral("The call was cancelled: %1").arg(errInfo);
    default:
        return QStringLiteral("The server refused the call (%1): %2").arg(statusName(code), errInfo);
    }
}
