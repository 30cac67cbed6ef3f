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

    enum ExitCode { Success = 0, Failed = 1, Usage = 2 };

private:
    using Command = int (CCliRunner::*)();
    struct CCommand {
        Command run;
        int minArgs;
        int maxArgs; // -1: any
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

    // Prints the outcome: text (success) or errInfo (stderr); in JSON mode
    // one object with ok, err_info, the status of a refused call and extra.
    int report(bool ok, const QString& errInfo, const QJsonObject& extra = {}, const QString& text = {});
    int usageError(const QString& errInfo);
    bool number(const QString& text, int& value);
    void out(const QString& text);
    static void err(const QString& text);

    const CCliOptions m_options;
    std::unique_ptr<COrloClient> m_client;
    QMap<QString, CCommand> m_commands;
};
