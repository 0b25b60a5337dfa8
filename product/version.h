// The plug-in's version: the project's version in CMakeLists.txt, which the build gives every
// compile as ZV_VERSION.
#pragma once

#ifndef ZV_VERSION
#error "ZV_VERSION comes from the project's version in CMakeLists.txt"
#endif

inline constexpr char PLUGIN_VERSION[] = ZV_VERSION;
