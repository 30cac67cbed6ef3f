#pragma once

#include "SlPiExport.h"
#include "SlPiSvcStatus.h"
#include "SlString.h"
#include "SlVector.h"

#include <QStringList>

// A program instance (PI) service of the NC, named by its parameters: the
// unit ("/NC"), the channel area ("201" = channel 1) and the service name.
// This NC offers "_N_SETUFR", which puts the written user frames of
// channel 1 into effect.
class SLPI_EXPORT SlPiSvc final {
public:
    explicit SlPiSvc(SlVector<SlString>& parameters);

    // Runs the service and waits for the NC's answer: 0 when done, else a
    // code of the virtual NC (vnc/NcErrors.h: PiUnknown, PiParameter,
    // NotRunning).
    long start(SlPiSvcStatus& status);

private:
    QStringList m_parameters;
};
