#pragma once

#include "SlGfwPlugin.h"

// The two entry points a plug-in library exports with plain C names. The host finds
// them by these names after loading the library.
#define SL_GFW_INSTANTIATE_PLUGIN_SYMBOL "sl_gfw_instantiate_plugin"
#define SL_VER_GET_VERSION_SYMBOL "slVerGetVersion"

extern "C" {
// A new plug-in object; the caller owns it.
Q_DECL_EXPORT SlGfwPlugin* sl_gfw_instantiate_plugin();
// Static version text of the library.
Q_DECL_EXPORT const char* slVerGetVersion();
}

using SlGfwInstantiatePluginFunc = SlGfwPlugin* (*)();
using SlVerGetVersionFunc = const char* (*)();
