#pragma once

#include "HostService.h"

#include <memory>

class CNcCommands;

// The virtual NC as a service of the host: the process-wide CVirtualNc, made from the
// installation's machine model (nc/machine.json) and its retentive memory, and the
// "nc" control command that plays the machine. Faults the machine has from its
// power-on (nc/faults, one "SERVICE OPERATION CODE [...]" a line, as "nc fault" takes
// them) are set before the plug-in loads. Started before the plug-in loads, so
// that the plug-in finds the NC in its first constructor; stopped after it has
// unloaded, which writes the retentive memory.
class CNcHostService final : public CHostService
{
public:
    CNcHostService();
    ~CNcHostService() override;

    QString name() const override;
    // A model that cannot be loaded stops the host with the NC's message (file and
    // position).
    bool start(const CHostContext& context, QString& errInfo) override;
    void stop() override;

private:
    std::unique_ptr<CNcCommands> m_pCommands;
};
