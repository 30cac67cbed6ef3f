// gleanix-ctl --install DIR [--timeout MS] COMMAND [ARGS...]
// Sends one command to the host running on the installation and prints its answer
// (JSON). Exit code 0 when the host answered "ok", 1 when it refused the command,
// 2 when it could not be reached or the command line is wrong.
#include "ControlClient.h"
#include "ToolHelp.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>

#include <cstdio>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitRefused = 1;
constexpr int ExitFailed = 2;

const char* const Usage =
    "usage: gleanix-ctl --install DIR [--timeout MS] COMMAND [ARGS...]\n"
    "\n"
    "Sends one command to the gleanix-host running on the installation DIR and prints\n"
    "its answer (JSON). The command help lists the host's commands. --timeout: how long\n"
    "to wait for the answer (default 10000 ms).\n"
    "Exit code 0 when the host answered ok, 1 when it refused the command, 2 when no\n"
    "host could be reached or the command line is wrong.\n";

int usage()
{
    std::fputs(Usage, stderr);
    return ExitFailed;
}

// The host runs elsewhere: a local file name given here means what it means here.
void makeLocalFileAbsolute(const QString& command, QStringList& arguments)
{
    int nIndex = -1;
    if (command == QLatin1String("screenshot") && arguments.size() == 1) {
        nIndex = 0;
    } else if (command == QLatin1String("nc") && arguments.size() == 3 && arguments.first() == QLatin1String("write")) {
        nIndex = 2;
    }
    if (nIndex >= 0) {
        arguments[nIndex] = QFileInfo(arguments.at(nIndex)).absoluteFilePath();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (CToolHelp::asked(argc, argv))
        return CToolHelp::print(Usage);
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    QString installDir;
    int nTimeoutMs = CControlClient::DefaultTimeoutMs;
    while (arguments.size() >= 2 && arguments.first().startsWith(QLatin1String("--"))) {
        const QString option = arguments.takeFirst();
        const QString value = arguments.takeFirst();
        bool bOk = true;
        if (option == QLatin1String("--install")) {
            installDir = value;
        } else if (option == QLatin1String("--timeout")) {
            nTimeoutMs = value.toInt(&bOk);
        } else {
            bOk = false;
        }
        if (!bOk) {
            return usage();
        }
    }
    if (installDir.isEmpty() || arguments.isEmpty()) {
        return usage();
    }
    const QString command = arguments.takeFirst();
    makeLocalFileAbsolute(command, arguments);

    QJsonObject answer;
    QString errInfo;
    if (!CControlClient::request(installDir, command, arguments, answer, errInfo, nTimeoutMs)) {
        std::fprintf(stderr, "gleanix-ctl: %s\n", qPrintable(errInfo));
        return ExitFailed;
    }
    std::fputs(QJsonDocument(answer).toJson(QJsonDocument::Indented).constData(), stdout);
    return answer.value(QStringLiteral("ok")).toBool() ? ExitOk : ExitRefused;
}
