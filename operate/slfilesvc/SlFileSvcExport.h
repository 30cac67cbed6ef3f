/*
 * Exports the marked classes while the library is built, imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(SLFILESVC_LIBRARY)
#define SLFILESVC_EXPORT Q_DECL_EXPORT
#else
#define SLFILESVC_EXPORT Q_DECL_IMPORT
#endif
