#pragma once

#include <QString>
#include <QStringList>

// The command line of orlo-cli: options anywhere, the first other word is
// the command, the rest its arguments ("--" ends the options). --help is
// answered before the command line is parsed.
class CCliOptions final {
public:
    bool parse(const QStringList& arguments, QString& errInfo);
    static QString usage();

    QString server;
    QString tokenFile;
    QString appDir = QStringLiteral(".");
    QString caFile;
    bool json = false;
    bool jsonState = false;  // fleet: the model, not the messages

    QString command;
    QStringList arguments;

    bool hasFrom = false;
    quint64 from = 0;       // --from: first sequence number wanted
    quint64 streamId = 0;   // --stream: stream the numbers belong to
    int count = -1;         // --count: numbered events to print
    int timeoutMs = 0;      // --timeout, 0 = none
    bool print = false;     // req: result to stdout instead of beside the file
    bool keep = false;      // journal-get: leave the journal listed
    QString name;           // upload/req: name to send instead of the local one
    QString broker;         // fleet: the MQTT broker, HOST[:PORT]
    QString prefix = QStringLiteral("gleanix"); // fleet: topics below this
    QString user;           // fleet: broker user
    QString passwordFile;   // fleet: broker password, first line of this file

private:
    bool takeValue(const QStringList& arguments, int& i, QString& value, QString& errInfo) const;
};
