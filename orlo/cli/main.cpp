// orlo-cli: the command-line client of the Orlo network server.
#include "CliOptions.h"
#include "CliRunner.h"
#include "ToolHelp.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    // Help is answered from the raw arguments, before an application object exists or the options
    // are parsed.
    if (CToolHelp::asked(argc, argv))
        return CToolHelp::print(qPrintable(CCliOptions::usage()));
    QCoreApplication app(argc, argv);
    CCliOptions options;
    QString errInfo;
    QStringList arguments = app.arguments();
    // The first entry is the program's own name; the parser gets just the words after it.
    arguments.removeFirst();
    if (!options.parse(arguments, errInfo))
        return CCliRunner(options).usageError(errInfo);
    return CCliRunner(options).run();
}
