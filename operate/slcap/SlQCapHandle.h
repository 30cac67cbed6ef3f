#pragma once

#include "SlCapExport.h"

// Identifies one subscription of a client. Each handle object gets its own
// trace value when it is created; a handle serves one subscription at a time.
class SLCAP_EXPORT SlQCapHandle final {
public:
    SlQCapHandle();
    SlQCapHandle(const SlQCapHandle&) = delete;
    SlQCapHandle& operator=(const SlQCapHandle&) = delete;

    // Unique in the process, never 0.
    unsigned int traceValue() const { return m_traceValue; }

private:
    unsigned int m_traceValue = 0;
};
