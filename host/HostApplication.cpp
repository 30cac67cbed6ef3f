/*
 * Runs the host from configuration to exit, with each failed start step returning its own exit
 * code. run() claims the control socket, starts the services, loads the plug-in and enters the
 * event loop, then undoes this so that plug-in objects go before the library and the library
 * before the services. The count of started services lets stopServices() undo a partial start as
 * well as a full one.
 */
#include "HostApplication.h"

#include "ControlClient.h"
#include "ControlServer.h"
#include "GfwDialogConfigParser.h"
#include "HmiInstallDirectory.h"
#include "HostCommands.h"
#include "LagProbe.h"
#include "HostServices.h"
#include "HostShell.h"
#include "HostWindow.h"
#include "OperatorCommands.h"
#include "PluginLoader.h"
#include "ProcessThreads.h"
#include "SignalWatcher.h"
#include "SlGfwDialogFormPlugin.h"
#include "SlGfwGuiComponentPlugin.h"

#include <QApplication>
#include <QThreadPool>

#include <cstdio>

namespace {

// How long the host waits at exit for the threads of the plug-in and the libraries below it.
constexpr int ThreadsEndTimeoutMs = 10000;

} // namespace

CHostApplication::CHostApplication(const CHostOptions& options)
    : m_options(options)
{
}

CHostApplication::~CHostApplication()
{
    // Covers the early returns of run(). After a complete run the count is zero and the list
    // empty, so this does nothing.
    stopServices();
}

int CHostApplication::run()
{
    QString errInfo;
    CGfwDialogConfig config;
    if (!CGfwDialogConfigParser::parseFile(m_options.dialogConfigFile(), config, errInfo)) {
        reportError(errInfo);
        return ExitDialogConfig;
    }
    CControlServer server;
    const QString socketPath = CControlClient::socketPath(m_options.installDir());
    // Claiming the socket this early turns away a second host on the same installation before it
    // starts services or loads the plug-in.
    if (!server.listen(socketPath, errInfo)) {
        reportError(errInfo);
        return ExitControlSocket;
    }
    CSignalWatcher signalWatcher;
    if (!signalWatcher.install(errInfo)) {
        reportError(errInfo);
        return ExitControlSocket;
    }
    // A signal merely ends the event loop, so the shutdown below exec() runs as for any other
    // quit.
    QObject::connect(&signalWatcher, &CSignalWatcher::signalQuitRequested, qApp, &QCoreApplication::quit);

    // Set ahead of the services and the plug-in, so the folder is in place before their code runs.
    CHmiInstallDirectory::set(m_options.installDir());
    if (!startServices(errInfo)) {
        reportError(errInfo);
        return ExitService;
    }

    CPluginLoader loader(m_options.pluginFile());
    if (!loader.load(errInfo)) {
        reportError(errInfo);
        return ExitPlugin;
    }
    reportInfo(QStringLiteral("plug-in %1 version %2").arg(m_options.pluginFile(), loader.version()));
    auto* pComponents = loader.queryInterface<SlGfwGuiComponentPlugin>();
    auto* pForms = loader.queryInterface<SlGfwDialogFormPlugin>();
    if (pComponents == nullptr || pForms == nullptr) {
        reportError(QStringLiteral("the plug-in %1 offers no GUI components or no dialog forms").arg(m_options.pluginFile()));
        return ExitPlugin;
    }
    // A missing form class gives a warning and the start goes on, unlike a missing interface
    // above.
    reportMissingFormClasses(*pForms, config);

    CHostShell shell(pComponents, pForms, config);
    if (!shell.create(errInfo)) {
        reportError(errInfo);
        return ExitPlugin;
    }
    int nExitCode = ExitOk;
    {
        // The enclosing block ends before loader.unload(), so the window, the commands and the
        // probe are destroyed while the plug-in's code is still loaded.
        CHostWindow window(&shell);
        window.show();
        CHostCommands commands(&shell, &window);
        COperatorCommands operatorCommands(&shell);
        std::unique_ptr<CLagProbe> pLagProbe;
        if (CLagProbe::enabledByEnvironment()) {
            pLagProbe = std::make_unique<CLagProbe>();
            pLagProbe->addCommand();
        }
        shell.start();
        // Printed after the commands are set up and the shell has started, so a process reading
        // stdout can take it as the sign to connect.
        reportInfo(QStringLiteral("ready; control socket %1").arg(socketPath));
        nExitCode = qApp->exec();
        // Listening stops first, so no new client is accepted during the teardown. The window then
        // lets go of the shell before the shell shuts down.
        server.close();
        window.detachShell();
        shell.shutdown();
    }
    // The services outlive the plug-in, mirroring the start, where they came first.
    loader.unload();
    stopServices();
    // The global pool's idle threads would otherwise end only when Qt's statics go, during exit.
    QThreadPool::globalInstance()->waitForDone();
    QStringList remaining;
    // Leaks are checked only once the other threads have ended. Threads left after ten seconds are
    // reported by name, but the exit code stays that of the event loop.
    if (CProcessThreads::waitUntilAlone(ThreadsEndTimeoutMs, remaining)) {
        reportInfo(QStringLiteral("stopped; every thread has ended"));
        CProcessThreads::checkLeaksNow();
    } else
        reportError(QStringLiteral("stopped; threads still running: %1").arg(remaining.join(QStringLiteral(", "))));
    return nExitCode;
}

void CHostApplication::reportMissingFormClasses(const SlGfwDialogFormPlugin& forms, const CGfwDialogConfig& config)
{
    // The plug-in's texts may live in its own static data; none of them may outlive
    // this function, as the library is unloaded at the end.
    const QStringList offeredForms = forms.dialogFormClasses();
    for (const QString& formClass : config.formClasses()) {
        if (!offeredForms.contains(formClass)) {
            reportInfo(QStringLiteral("warning: the plug-in offers no form class %1 (declared in %2)")
                           .arg(formClass, config.fileName()));
        }
    }
}

void CHostApplication::reportError(const QString& message)
{
    std::fprintf(stderr, "gleanix-host: %s\n", qPrintable(message));
    std::fflush(stderr);
}

void CHostApplication::reportInfo(const QString& message)
{
    std::fprintf(stdout, "gleanix-host: %s\n", qPrintable(message));
    // Piped output is normally held in a buffer, so without the flush a reader could wait long for
    // the line.
    std::fflush(stdout);
}

bool CHostApplication::startServices(QString& errInfo)
{
    m_services = CreateHostServices();
    const CHostContext context{m_options.installDir(), m_options.ncDir(), m_options.isHeadless()};
    for (const auto& pService : m_services) {
        QString serviceError;
        if (!pService->start(context, serviceError)) {
            // The name is read before stopServices() clears the list, which destroys the service
            // that pService refers to.
            errInfo = QStringLiteral("cannot start the service %1: %2").arg(pService->name(), serviceError);
            stopServices();
            return false;
        }
        // Counted only after success: if the third service fails, the count is 2, and the second
        // and then the first are stopped. The failed one gets no stop() call.
        ++m_startedServices;
    }
    return true;
}

void CHostApplication::stopServices()
{
    while (m_startedServices > 0) {
        // The count drops before it is used as an index, so 3 started services stop as 2, 1, 0. It
        // ends at zero, which makes a repeated call harmless.
        m_services.at(--m_startedServices)->stop();
    }
    m_services.clear();
}
