/*
 * Starts the host: answers a help request, settles the Qt platform, parses the options and hands
 * over to CHostApplication, whose run result becomes the exit code.
 */
#include "HostApplication.h"
#include "HostOptions.h"
#include "ToolHelp.h"

#include <QApplication>

#include <cstring>

namespace {

const char* const Usage =
    "usage: gleanix-host --install DIR [--headless]\n"
    "\n"
    "The stand-in operator interface: loads the Gleanix plug-in of the installation DIR\n"
    "(scripts/prepare-install.sh makes one) with its virtual NC, shows its screens and\n"
    "serves the control socket DIR/gleanix-host.sock that gleanix-ctl talks to.\n"
    "--headless runs without a display (Qt's offscreen platform).\n";

} // namespace

int main(int argc, char* argv[])
{
    // Comes before QApplication so that help also works where no display can be opened.
    if (CToolHelp::asked(argc, argv))
        return CToolHelp::print(Usage);
    // The platform is chosen when QApplication is created, so --headless is looked at
    // before anything else.
    for (int i = 1; i < argc; ++i) {
        // A platform already set in the environment wins over --headless.
        if (std::strcmp(argv[i], "--headless") == 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    QApplication application(argc, argv);
    CHostOptions options;
    QString errInfo;
    // QApplication has already taken out the arguments meant for Qt itself, so only the rest is
    // parsed here.
    if (!options.parse(QApplication::arguments(), errInfo)) {
        CHostApplication::reportError(errInfo);
        return CHostApplication::ExitUsage;
    }
    return CHostApplication(options).run();
}
