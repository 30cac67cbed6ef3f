/*
 * Exports the marked classes while SLPM_LIBRARY is defined and imports them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(SLPM_LIBRARY)
#define SLPM_EXPORT Q_DECL_EXPORT
#else
#define SLPM_EXPORT Q_DECL_IMPORT
#endif
