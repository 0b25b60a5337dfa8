// The longest state text the plug-in loads, in bytes; a longer one is refused whole.
#pragma once

#include <cstddef>

constexpr std::size_t MAX_STATE = 65536;
