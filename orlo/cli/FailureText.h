#pragma once

#include <grpcpp/support/status_code_enum.h>

#include <QString>

// What orlo-cli tells its user about a call that failed: one plain sentence
// in place of gRPC's own texts, which name the transport rather than the
// cause a user can act on.
class CFailureText final {
public:
    struct CCall {
        QString server;     // HOST:PORT the call went to
        QString command;    // orlo-cli's command word
        int timeoutMs = 0;  // the call's deadline, 0 = none
    };

    static QString statusName(grpc::StatusCode code);
    // errInfo: the text the call ended with (the CNC side's or the server's).
    static QString sentence(grpc::StatusCode code, const QString& errInfo, const CCall& call);

private:
    static bool neverConnected(const QString& errInfo);
    static QString seconds(int timeoutMs);
};
