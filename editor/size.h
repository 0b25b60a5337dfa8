#pragma once
// Limits of the editor window's size.
#include <cstdint>

namespace zlgui {

// The widths the size adjustment keeps a window within; the height follows the design aspect.
inline constexpr uint32_t MIN_W = 700, MAX_W = 2600;

// The longest side of a window the editor draws. The largest screens (7680 x 4320) fit, and
// a frame, composed in a client image of the window's size, stays within 256 MB; far beyond
// it the image takes seconds and gigabytes, and past 2 GB Xlib ends the process.
inline constexpr uint32_t MAX_SIDE = 8192;

// Whether the editor can draw a window of w x h pixels.
inline constexpr bool drawable(uint32_t w, uint32_t h) {
    return w <= MAX_SIDE && h <= MAX_SIDE;
}

// An adjusted height, width x DESIGN_H / DESIGN_W (layout.h), stays below its width: the
// design is wider than high, so MAX_W x MAX_W bounds every adjusted size.
static_assert(drawable(MAX_W, MAX_W), "every adjusted size is drawable");

} // namespace zlgui
