/*
 * Only stores the block's path at construction; map() hands it to the virtual NC and translates
 * the result code.
 */
#include "SlQCapNamespace.h"

#include "CapErrors.h"

#include <VirtualNc.h>

SlQCapNamespace::SlQCapNamespace(const QString& block, const char* /*source*/)
    : m_block(block)
{
}

SlCapErrorEnum SlQCapNamespace::map(unsigned int /*timeout*/, unsigned long long /*flags*/)
{
    CVirtualNc* nc = CVirtualNc::instance();
    return nc ? CapErrorOf(nc->mapNamespace(m_block)) : SL_CAP_ERR_NO_NC;
}
