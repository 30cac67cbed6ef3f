/*
 * Marks classes as exported while HOSTCONTROL_LIBRARY is defined, otherwise as imported.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(HOSTCONTROL_LIBRARY)
#define HOSTCONTROL_EXPORT Q_DECL_EXPORT
#else
#define HOSTCONTROL_EXPORT Q_DECL_IMPORT
#endif
