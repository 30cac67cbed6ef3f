#pragma once

#include "HostService.h"

// The drives of the installation (CLogicalDriveTable) for the operator's hands:
// the control command "drive mount|unmount PATH" plugs a declared drive in or
// pulls it out, PATH being its folder, absolute or relative to the installation.
class CHostDriveService final : public CHostService
{
public:
    QString name() const override;
    // Fails on a drive declaration that cannot be used.
    bool start(const CHostContext& context, QString& errInfo) override;
    void stop() override;

private:
    bool m_commandAdded = false;
};
