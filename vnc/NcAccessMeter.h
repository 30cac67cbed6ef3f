#pragma once

#include "VncExport.h"

#include <QtGlobal>

// Time the platform's services spend on the NC for their callers: the data service's reads
// and writes, the file service's copies and moves. On a machine that part of a remote
// request is the control's, not the plug-in's; the benchmarks read this meter to tell the
// two apart. Off unless switched on, and then two clock readings
// and two atomic additions per access.
class VNC_EXPORT CNcAccessMeter final
{
public:
    // Measures from its construction to its destruction while the meter is on.
    class VNC_EXPORT CScope final
    {
    public:
        CScope();
        ~CScope();
        CScope(const CScope &) = delete;
        CScope &operator=(const CScope &) = delete;

    private:
        qint64 m_startNs = -1;
    };

    static void switchOn();
    static qint64 totalNs();
    static qint64 accesses();
};
