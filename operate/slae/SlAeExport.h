/*
 * Exports the marked classes while SLAE_LIBRARY is defined, otherwise imports them.
 */
#pragma once

#include <QtGlobal>

#if defined(SLAE_LIBRARY)
#define SLAE_EXPORT Q_DECL_EXPORT
#else
#define SLAE_EXPORT Q_DECL_IMPORT
#endif
