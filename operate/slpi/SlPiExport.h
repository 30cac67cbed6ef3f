/*
 * Exports the marked classes while SLPI_LIBRARY is defined and imports them otherwise.
 */
#pragma once

#include <QtGlobal>

#if defined(SLPI_LIBRARY)
#define SLPI_EXPORT Q_DECL_EXPORT
#else
#define SLPI_EXPORT Q_DECL_IMPORT
#endif
