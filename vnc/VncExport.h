#pragma once

#include <QtGlobal>

// The virtual NC is one shared library so that the platform stand-ins and the
// host, each a library or program of its own, see the same process-wide NC.
#if defined(VNC_LIBRARY)
#define VNC_EXPORT Q_DECL_EXPORT
#else
#define VNC_EXPORT Q_DECL_IMPORT
#endif
