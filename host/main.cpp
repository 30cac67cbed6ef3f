#include "HostApplication.h"
#include "HostOptions.h"

#include <QApplication>

#include <cstring>

int main(int argc, char* argv[])
{
    // The platform is chosen when QApplication is created, so --headless is looked at
    // before anything else.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    QApplication application(argc, argv);
    CHostOptions options;
    QString errInfo;
    if (!options.parse(QApplication::arguments(), errInfo)) {
        CHostApplication::reportError(errInfo);
        return CHostApplication::ExitUsage;
    }
    return CHostApplication(options).run();
}
