// gleanix-prepare-nc --install DIR
// Makes the virtual NC of the installation a set-up machine: the TVX_ definitions are
// put into its UGUD.DEF and activated. Exit code 0 when done, 1 when a step failed,
// 2 for a wrong command line.

#include "ToolHelp.h"
#include "UgudPreparation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

namespace {

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

const char* const Usage =
    "usage: gleanix-prepare-nc --install DIR\n"
    "\n"
    "Makes the virtual NC of the installation DIR a set-up machine: the TVX_ definitions\n"
    "go into its UGUD.DEF and are activated, as on the UGUD screen. Exit code 0 when\n"
    "done, 1 when a step failed, 2 for a wrong command line.\n";

int fail(const QString &text, int nExitCode)
{
    QTextStream(stderr) << "gleanix-prepare-nc: " << text << '\n';
    return nExitCode;
}

} // namespace

int main(int argc, char *argv[])
{
    if (CToolHelp::asked(argc, argv))
        return CToolHelp::print(Usage);
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 || args.at(1) != QLatin1String("--install"))
        return fail(QStringLiteral("usage: gleanix-prepare-nc --install DIR (--help tells more)"), ExitUsage);
    const QString installDir = QFileInfo(args.at(2)).absoluteFilePath();
    if (!QFileInfo(installDir).isDir())
        return fail(QStringLiteral("the installation folder %1 does not exist").arg(installDir), ExitUsage);
    QString errInfo;
    if (!CUgudPreparation(installDir).run(errInfo))
        return fail(errInfo, ExitFailed);
    QTextStream(stdout) << "gleanix-prepare-nc: TVX_ definitions activated in " << installDir << '\n';
    return 0;
}
