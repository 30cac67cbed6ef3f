#include "BenchNc.h"

#include <VirtualNc.h>

CBenchNc::CBenchNc(const QStringList& arguments, double defaultSeconds)
    : m_model(arguments.size() > 1 ? arguments.at(1) : QStringLiteral(GLEANIX_DEFAULT_MACHINE_MODEL))
    , m_seconds(arguments.size() > 2 ? arguments.at(2).toDouble() : defaultSeconds)
{
}

CBenchNc::~CBenchNc()
{
    CVirtualNc::resetInstance();
}

bool CBenchNc::start(QString& errInfo)
{
    if (!m_install.isValid()) {
        errInfo = QStringLiteral("no temporary folder");
        return false;
    }
    return CVirtualNc::initInstance(m_install.path(), m_model, errInfo);
}
