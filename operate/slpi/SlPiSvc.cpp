/*
 * Passes a service call to the virtual NC: the constructor copies the parameters into Qt strings,
 * and start sends them and reports the outcome both in status and as return value.
 */
#include "SlPiSvc.h"

#include <NcErrors.h>
#include <NcFaultRegistry.h>
#include <VirtualNc.h>

SlPiSvc::SlPiSvc(SlVector<SlString>& parameters)
{
    for (const SlString& parameter : parameters)
        m_parameters.append(parameter.toQString());
}

long SlPiSvc::start(SlPiSvcStatus& status)
{
    CVirtualNc* nc = CVirtualNc::instance();
    long fault = NcError::Ok;
    // A fault from the registry replaces the NC's answer, and the service is not started.
    if (CNcFaultRegistry::failed("pi", "start", fault, m_parameters.join(QLatin1Char(' '))))
        status.result = fault;
    else
        status.result = nc ? nc->startPi(m_parameters) : NcError::NotRunning;
    status.isFinished = true;
    return status.result;
}
