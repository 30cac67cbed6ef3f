/*
 * Exports the marked classes while SLHMI_LIBRARY is defined and imports them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(SLHMI_LIBRARY)
#define SLHMI_EXPORT Q_DECL_EXPORT
#else
#define SLHMI_EXPORT Q_DECL_IMPORT
#endif
