#pragma once

#include <QtCore/qglobal.h>

// The framework is one shared library that both the host shell and the plug-in link;
// only what is marked here is visible outside it.
#if defined(SLGFW_LIBRARY)
#define SLGFW_EXPORT Q_DECL_EXPORT
#else
#define SLGFW_EXPORT Q_DECL_IMPORT
#endif
