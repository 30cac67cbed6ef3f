#pragma once

#include "CliOptions.h"
#include "OrloClient.h"

#include <QJsonObject>
#include <QMap>

#include <memory>

// Runs one orlo-cli command and turns its outcome into output and an exit
// code: 0 success, 1 the request failed, 2 the command line is wrong.
class CCliRunner final {
public:
    explicit CCliRunner(const CCliOptions& options);
    int run();
    // A command line that could not be parsed, reported like any other outcome.
    int usageError(const QString& errInfo);

    enum ExitCode { Success = 0, Failed = 1, Usage = 2 };

private:
    using Command = int (CCliRunner::*)();
    struct CCommand {
        Command run;
        int minArgs;
        int maxArgs;        // -1: any
        QJsonObject fields; // the answer's JSON fields, as on a failure
    };
    // How one command ended: what the JSON object and stderr say.
    struct COutcome {
        bool ok = false;
        QString status;  // a gRPC status name, "USAGE" or "LOCAL"
        QString errInfo; // as it came: the CNC side's, the server's or our own text
        QString message; // one plain sentence; empty on success
    };

    int ping();
    int upload();
    int select();
    int readR();
    int writeR();
    int msg();
    int machineConfig();
    int calibration();
    int skip();
    int exists();
    int download();
    int req();
    int journals();
    int journalGet();
    int subscribe();
    int fleet();
    // The fleet view's exit: non-zero when the broker was never reached or refused us.
    int fleetEnd(bool ok, const QString& errInfo, int messages);

    COutcome outcome(bool ok, grpc::StatusCode code, const QString& errInfo) const;
    // The outcome of the client's last call on this thread.
    COutcome lastCall(bool ok, const QString& errInfo) const;
    static COutcome localFailure(const QString& errInfo);
    // Prints the outcome: text (success) or the message (stderr); in JSON mode
    // one object with ok, status, message, err_info and the command's fields.
    int report(const COutcome& outcome, const QJsonObject& extra = {}, const QString& text = {});
    int report(bool ok, const QString& errInfo, const QJsonObject& extra = {}, const QString& text = {});
    bool number(const QString& text, int& value);
    void out(const QString& text);
    static void err(const QString& text);

    const CCliOptions m_options;
    std::unique_ptr<COrloClient> m_client;
    QMap<QString, CCommand> m_commands;
};
