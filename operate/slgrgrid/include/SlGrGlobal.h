/*
 * Exports the grid classes while the library is built, otherwise imports them.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(SLGRGRID_LIBRARY)
#define SLGRGRID_EXPORT Q_DECL_EXPORT
#else
#define SLGRGRID_EXPORT Q_DECL_IMPORT
#endif
