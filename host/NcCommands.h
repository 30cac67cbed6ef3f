#pragma once

#include <QJsonObject>
#include <QMap>
#include <QStringList>

// The control command "nc": the operator's and the machine's actions on the virtual
// NC, one handler per sub-command:
//
//   nc program start|stop|continue|reset|end
//   nc mode auto|mdi|jog
//   nc move AXIS POSITION
//   nc alarm come ID TEXT... [--attr9 N] [--source 0|1]
//   nc alarm go ID
//   nc write NCPATH LOCALFILE      (LOCALFILE absolute)
//   nc select NCPATH               (the program that program start runs)
//   nc get ADDRESS
//   nc set ADDRESS VALUE [--type int|double|string|bool]
//   nc activate NCPATH
//   nc files NCFOLDER
//   nc fault SERVICE OPERATION CODE [...] | nc fault list | nc fault clear   (CNcFaultCommand)
//   nc sample-hold MS              (no hotlink samples for MS milliseconds; 0 ends a hold)
//   nc play STEP...                (a part program's handshake steps, CNcScript; answers its id)
//   nc play-status ID              (steps done, finished, the reason it stopped)
//
// Answers are JSON objects; a refused request changes nothing and names why.
// Registered on construction, removed on destruction.
class CNcCommands final
{
public:
    CNcCommands();
    ~CNcCommands();

    CNcCommands(const CNcCommands&) = delete;
    CNcCommands& operator=(const CNcCommands&) = delete;

private:
    using Handler = bool (CNcCommands::*)(QStringList& args, QJsonObject& answer, QString& errInfo) const;
    struct SSubCommand {
        QString usage;
        Handler handler = nullptr;
    };

    bool dispatch(const QStringList& args, QJsonObject& answer, QString& errInfo) const;
    QString usage() const;

    bool program(QStringList& args, QJsonObject& answer, QString& errInfo) const;
    bool mode(QStringList& args, QJsonObject& answer, QString& errInfo) const;
    bool move(QStringList& args, QJsonObject& answer, QString& errInfo) const;
    bool alarm(QStringList& args, QJsonObject& answer, QString& errInfo) const;
    bool write(QStringList& args, QJsonObject& answer, QString& errInfo) const;
    bool select(QStringList& args, QJsonObject& answer, QString& errInfo) const;
    bool get(QStringList& args, QJsonObject& answer, QString& errInfo) const;
    bool set(QStringList& args, QJsonObject& answer, QString& errInfo) const;
    bool activate(QStringList& args, QJsonObject& answer, QString& errInfo) const;
    bool files(QStringList& args, QJsonObject& answer, QString& errInfo) const;
    bool fault(QStringList& args, QJsonObject& answer, QString& errInfo) const;
    bool sampleHold(QStringList& args, QJsonObject& answer, QString& errInfo) const;
    bool play(QStringList& args, QJsonObject& answer, QString& errInfo) const;
    bool playStatus(QStringList& args, QJsonObject& answer, QString& errInfo) const;

    QMap<QString, SSubCommand> m_subCommands;
};
