/*
 * Exports the widget's symbols while the library itself is built and imports them everywhere else.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(XPDFWIDGET_LIBRARY)
#define XPDFWIDGET_EXPORT Q_DECL_EXPORT
#else
#define XPDFWIDGET_EXPORT Q_DECL_IMPORT
#endif
