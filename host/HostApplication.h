#pragma once

#include "HostOptions.h"
#include "HostService.h"

#include <memory>
#include <vector>

class CGfwDialogConfig;
class SlGfwDialogFormPlugin;

// One run of the host: reads the dialog configuration, opens the control socket,
// starts the host services, loads the plug-in, creates its dialog and shows it until
// the event loop ends; then takes everything down in reverse order.
class CHostApplication
{
public:
    // Exit codes of the host.
    enum ExitCode {
        ExitOk = 0,
        ExitUsage = 1,
        ExitPlugin = 2,
        ExitDialogConfig = 3,
        ExitControlSocket = 4,
        ExitService = 5,
    };

    explicit CHostApplication(const CHostOptions& options);
    ~CHostApplication();

    int run();

    // Errors go to stderr, progress to stdout, each as one line.
    static void reportError(const QString& message);
    static void reportInfo(const QString& message);

private:
    static void reportMissingFormClasses(const SlGfwDialogFormPlugin& forms, const CGfwDialogConfig& config);
    bool startServices(QString& errInfo);
    void stopServices();

    CHostOptions m_options;
    std::vector<std::unique_ptr<CHostService>> m_services;
    std::size_t m_startedServices = 0;
};
