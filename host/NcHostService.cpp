/*
 * Brings the NC, its faults and the "nc" command up in that order and takes them down in reverse.
 */
#include "NcHostService.h"

#include "NcCommands.h"
#include "NcFaultRegistry.h"
#include "VirtualNc.h"

CNcHostService::CNcHostService() = default;

CNcHostService::~CNcHostService() = default;

QString CNcHostService::name() const
{
    return QStringLiteral("virtual NC");
}

bool CNcHostService::start(const CHostContext& context, QString& errInfo)
{
    // The command is created last, so a failed start never registers it.
    if (!CVirtualNc::initInstance(context.installDir, context.ncDir + QStringLiteral("/machine.json"), errInfo)
        || !CNcFaultRegistry::instance().load(context.ncDir + QStringLiteral("/faults"), errInfo)) {
        return false;
    }
    m_pCommands = std::make_unique<CNcCommands>();
    return true;
}

void CNcHostService::stop()
{
    // The command goes first, so no request can arrive while the NC is being taken down.
    m_pCommands.reset();
    CNcFaultRegistry::instance().clear();
    CVirtualNc::resetInstance();
}
