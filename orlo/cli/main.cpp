// orlo-cli: the command-line client of the Orlo network server.
#include "CliOptions.h"
#include "CliRunner.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    CCliOptions options;
    QString errInfo;
    QStringList arguments = app.arguments();
    // Drops the program name, so that parse() gets just the user's arguments.
    arguments.removeFirst();
    if (!options.parse(arguments, errInfo)) {
        std::fprintf(stderr, "%s\nTry orlo-cli --help.\n", qPrintable(errInfo));
        return CCliRunner::Usage;
    }
    // Requested help goes to stdout with exit code 0, while a parse error goes to stderr with 2.
    if (options.help) {
        std::fputs(qPrintable(CCliOptions::usage()), stdout);
        return CCliRunner::Success;
    }
    return CCliRunner(options).run();
}
