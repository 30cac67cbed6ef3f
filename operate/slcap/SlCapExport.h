/*
 * Exports the marked classes while SLCAP_LIBRARY is defined, otherwise imports them.
 */
#pragma once

#include <QtGlobal>

#if defined(SLCAP_LIBRARY)
#define SLCAP_EXPORT Q_DECL_EXPORT
#else
#define SLCAP_EXPORT Q_DECL_IMPORT
#endif
