/*
 * Brings up one virtual NC from a benchmark's arguments: the constructor only reads them, and
 * start() creates the instance.
 */
#include "BenchNc.h"

#include <VirtualNc.h>

#include <cstdio>

CBenchNc::CBenchNc(const QStringList& arguments, double defaultSeconds)
    : m_model(arguments.size() > 1 ? arguments.at(1) : QStringLiteral(GLEANIX_DEFAULT_MACHINE_MODEL))
    , m_seconds(arguments.size() > 2 ? arguments.at(2).toDouble() : defaultSeconds)
{
}

CBenchNc::~CBenchNc()
{
    // Runs before the members are destroyed, so the installation folder still exists here.
    CVirtualNc::resetInstance();
}

bool CBenchNc::start()
{
    QString errInfo = QStringLiteral("no temporary folder");
    if (m_install.isValid() && CVirtualNc::initInstance(m_install.path(), m_model, errInfo))
        return true;
    std::fprintf(stderr, "Cannot start the virtual NC: %s\n", qPrintable(errInfo));
    return false;
}
