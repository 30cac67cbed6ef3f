#pragma once

#include "SlCapErrorEnum.h"
#include "SlCapExport.h"

#include <QString>

// Makes the variables of a global user data block, for example
// "/NC/_N_NC_GD3_ACX", addressable by their bare names ("TVX_FILE[1]").
// Full paths work without it.
class SLCAP_EXPORT SlQCapNamespace final {
public:
    // source: where the block lives; empty means the NC. The virtual NC is the
    // only source there is, so it is not looked at.
    SlQCapNamespace(const QString& block, const char* source);

    // SL_CAP_ERR_UNKNOWN_NAMESPACE for a path that is no GUD block,
    // SL_CAP_ERR_NO_NC without an NC. The mapping lasts as long as the NC.
    SlCapErrorEnum map(unsigned int timeout, unsigned long long flags);

private:
    QString m_block;
};
