/*
 * Turns the words of an orlo-cli command line into the fields that the command runner reads, and
 * holds the help text. parse walks the list once, and takeValue moves the loop's index onto an
 * option's value so that the loop does not read it as a word of its own. The server address is
 * settled last because it depends on which options were given: --server wins, then the INI file
 * that belongs to --app-dir, then the built-in default. Whether the command exists and how many
 * arguments it takes is not checked here.
 */
#include "CliOptions.h"

#include "OrloClient.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// The address a client on this computer reaches a server at that serves on the address
// and port of an installation's TVXNC.INI (the plug-in's defaults where a key is missing):
// one that serves every address of a family is reached through its loopback address.
QString serverOfInstallation(const QString& iniFile)
{
    QSettings ini(iniFile, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("TVXNC"));
    QString address = ini.value(QStringLiteral("orlonetserverip")).toString().trimmed();
    bool portOk = false;
    const uint port = ini.value(QStringLiteral("orlonetserverport")).toString().trimmed().toUInt(&portOk);
    if (address.isEmpty() || address == QLatin1String("0.0.0.0"))
        address = QStringLiteral("127.0.0.1");
    else if (address == QLatin1String("::"))
        address = QStringLiteral("::1");
    // A colon at this point means an IPv6 address, which needs brackets to keep its colons apart
    // from the one before the port: "::" has become "::1" and ends as "[::1]:8510" when the INI
    // file names no port.
    if (address.contains(QLatin1Char(':')))
        address = QStringLiteral("[%1]").arg(address);
    // A missing port, one that is no number and one above 65535 all end in the default: 70000
    // gives 8510.
    return QStringLiteral("%1:%2").arg(address).arg(portOk && port <= 65535 ? port : 8510);
}

} // namespace

// Leaves i on the value, so that the loop's own ++i goes on behind it. The value is taken as it
// stands, even if it starts with "--". When the option is the last word, i and value stay
// unchanged.
bool CCliOptions::takeValue(const QStringList& arguments, int& i, QString& value, QString& errInfo) const
{
    if (i + 1 >= arguments.size()) {
        errInfo = QStringLiteral("Option %1 needs a value").arg(arguments.at(i));
        return false;
    }
    value = arguments.at(++i);
    return true;
}

// The list must not hold the program name, which would be taken for the command. Arguments are
// appended to those the object already has, so each command line needs a fresh object. After a
// failure the fields set so far remain.
bool CCliOptions::parse(const QStringList& list, QString& errInfo)
{
    server = QString::fromLatin1(COrloClient::kDefaultServer);
    bool serverGiven = false;
    bool appDirGiven = false;
    // Known before anything else: a command line that fails is answered in JSON too.
    json = list.mid(0, list.indexOf(QStringLiteral("--"))).contains(QStringLiteral("--json"));
    bool optionsEnded = false;
    for (int i = 0; i < list.size(); ++i) {
        const QString& word = list.at(i);
        // A single minus does not make an option, so "write-r 10 -1.5" gives the command write-r
        // with the arguments 10 and -1.5. After "--" a word can only be an argument, so the
        // command has to come before it.
        if (optionsEnded || !word.startsWith(QLatin1String("--"))) {
            if (command.isEmpty() && !optionsEnded)
                command = word;
            else
                arguments.append(word);
            continue;
        }
        QString value;
        bool numberOk = true;
        // Options without a value have to be tested before the takeValue branch, which would
        // otherwise swallow the word after them.
        if (word == QLatin1String("--")) {
            optionsEnded = true;
        } else if (word == QLatin1String("--json")) {
            json = true;
        } else if (word == QLatin1String("--json-state")) {
            jsonState = true;
        } else if (word == QLatin1String("--print")) {
            print = true;
        } else if (word == QLatin1String("--keep")) {
            keep = true;
        } else if (!takeValue(list, i, value, errInfo)) {
            return false;
        } else if (word == QLatin1String("--server")) {
            server = value;
            serverGiven = true;
        } else if (word == QLatin1String("--token-file")) {
            tokenFile = value;
        } else if (word == QLatin1String("--app-dir")) {
            appDir = value;
            appDirGiven = true;
        } else if (word == QLatin1String("--ca-file")) {
            caFile = value;
        } else if (word == QLatin1String("--name")) {
            name = value;
        } else if (word == QLatin1String("--broker")) {
            broker = value;
        } else if (word == QLatin1String("--prefix")) {
            prefix = value;
        } else if (word == QLatin1String("--user")) {
            user = value;
        } else if (word == QLatin1String("--password-file")) {
            passwordFile = value;
        } else if (word == QLatin1String("--from")) {
            from = value.toULongLong(&numberOk);
            // Kept apart from the number because 0 is a valid one, so from alone cannot show
            // whether the option was given.
            hasFrom = true;
        } else if (word == QLatin1String("--stream")) {
            streamId = value.toULongLong(&numberOk);
        } else if (word == QLatin1String("--count")) {
            count = value.toInt(&numberOk);
            // Negative counts are refused; the field's start value -1 stands for no limit.
            numberOk = numberOk && count >= 0;
        } else if (word == QLatin1String("--timeout")) {
            const double seconds = value.toDouble(&numberOk);
            // Zero is refused because a timeoutMs of 0 means none. The upper bound keeps the
            // milliseconds inside an int: just under 1e6 s is just under 1e9 ms. A value of 1.5
            // becomes 1500.
            numberOk = numberOk && seconds > 0 && seconds < 1e6;
            timeoutMs = numberOk ? static_cast<int>(seconds * 1000) : 0;
        } else {
            errInfo = QStringLiteral("Unknown option %1").arg(word);
            return false;
        }
        if (!numberOk) {
            errInfo = QStringLiteral("Invalid value for %1: %2").arg(word, value);
            return false;
        }
    }
    if (command.isEmpty()) {
        errInfo = QStringLiteral("No command given");
        return false;
    }
    // The installation knows where its server serves: appl/ beside cfg/TVXNC.INI.
    const QString iniFile = QDir(appDir).absoluteFilePath(QStringLiteral("../cfg/TVXNC.INI"));
    // appDir starts as ".", so the flag is needed: only a folder named on the command line may
    // change the server.
    if (appDirGiven && !serverGiven && QFileInfo::exists(iniFile))
        server = serverOfInstallation(iniFile);
    return true;
}

QString CCliOptions::usage()
{
    // arg fills the single %1; another percent sign followed by a digit would also count as a
    // place marker.
    return QStringLiteral(
        "Usage: orlo-cli [--server HOST:PORT] [--token-file F | --app-dir D] [--ca-file F] [--json] CMD ...\n"
        "\n"
        "Talks to the Orlo network server of a CNC (default server %1). The access\n"
        "token is read from --token-file, else from D/orlo/OrloNetServer.token with\n"
        "the application folder D of --app-dir (default: the current folder).\n"
        "Without --server, --app-dir also gives the server's address and port, from\n"
        "the installation's D/../cfg/TVXNC.INI.\n"
        "--ca-file turns on TLS with the given root certificates.\n"
        "\n"
        "Commands:\n"
        "  ping                               check that the server answers\n"
        "  upload macro|program|report FILE   [--name NAME] deliver a file\n"
        "  select PROGRAM                     select a program for execution\n"
        "  read-r INDEX COUNT                 read R parameters\n"
        "  write-r INDEX V1 [V2 ...]          write R parameters\n"
        "  msg ID TYPE STYLE TEXT [INPUTNAME] [--timeout S]\n"
        "                                     ask the operator; unanswered after S\n"
        "                                     seconds the box closes\n"
        "  machine-config                     print the machine configuration (XML)\n"
        "  calibration                        print the calibration result (XML)\n"
        "  skip                               print the skip position\n"
        "  exists PATH                        tell whether a file exists\n"
        "  download PATH LOCALFILE            fetch a file\n"
        "  req FILE [--timeout S] [--print]   hand over a request file and wait for\n"
        "                                     its outcome and result file (saved\n"
        "                                     beside FILE, or printed); default 60 s\n"
        "  journals                           list journals no client received\n"
        "  journal-get NAME LOCALFILE [--keep] fetch one (--keep: leave it listed)\n"
        "  subscribe [--from SEQ [--stream ID]] [--count N] [--timeout S]\n"
        "                                     print events as JSON lines; --from\n"
        "                                     resumes at number SEQ; --count counts\n"
        "                                     numbered events (not hello/gap)\n"
        "  fleet --broker HOST[:PORT] [--prefix P] [--user U --password-file F]\n"
        "        [--count N] [--timeout S]    every machine publishing below P\n"
        "                                     (default gleanix) on an MQTT broker,\n"
        "                                     one live row each; --json: the\n"
        "                                     messages as JSON lines; --json-state:\n"
        "                                     the fleet's state as a JSON line at\n"
        "                                     each change; --ca-file: TLS\n"
        "\n"
        "Exit code 0 only when the request succeeded, 1 when it failed, 2 when the\n"
        "command line is wrong; a failure is told on stderr in one sentence.\n"
        "--json prints one JSON object on stdout for every outcome (after the\n"
        "event or message lines of subscribe and fleet), always with the keys ok,\n"
        "status (the call's gRPC status name, USAGE for a wrong command line,\n"
        "LOCAL for a file on this computer), message (that sentence, empty on\n"
        "success), err_info (the CNC side's or the server's text as it came) and\n"
        "the command's own fields.\n")
        .arg(QString::fromLatin1(COrloClient::kDefaultServer));
}
