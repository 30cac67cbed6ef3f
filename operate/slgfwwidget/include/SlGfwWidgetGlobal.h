/*
 * Exports the widget classes while the library is built, otherwise imports them.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(SLGFWWIDGET_LIBRARY)
#define SLGFWWIDGET_EXPORT Q_DECL_EXPORT
#else
#define SLGFWWIDGET_EXPORT Q_DECL_IMPORT
#endif
