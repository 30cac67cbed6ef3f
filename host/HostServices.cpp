#include "HostServices.h"

#include "HostDriveService.h"
#include "NcHostService.h"

// The one place where the host's services are listed. Each is started in this order
// before the plug-in is loaded (the plug-in reaches the machine from its very first
// constructor) and stopped in reverse order after the plug-in is unloaded.
std::vector<std::unique_ptr<CHostService>> CreateHostServices()
{
    std::vector<std::unique_ptr<CHostService>> services;
    services.push_back(std::make_unique<CNcHostService>());
    services.push_back(std::make_unique<CHostDriveService>());
    return services;
}
