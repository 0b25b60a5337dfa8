#pragma once
// The editor window's sizes: its design size, a new editor's width and the limits.
#include <cstdint>

namespace zlgui {

// The editor's design size in pixels: every height derived from a width is width x DESIGN_H /
// DESIGN_W. A new instance's editor opens DEFAULT_W wide.
inline constexpr double DESIGN_W = 1600, DESIGN_H = 840, DEFAULT_W = 1400;
static_assert(DESIGN_H < DESIGN_W, "a window is wider than high");

// The widths the size adjustment keeps a window within; the height follows the design aspect.
inline constexpr uint32_t MIN_W = 700, MAX_W = 2600;

// The longest side of a window the editor draws. The largest screens (7680 x 4320) fit. At
// 8192 x 8192 a frame takes about 300 MB while it is drawn: its client image (256 MB) and the
// panel picture scaled to the width (38 MB). Far beyond it a frame takes seconds and
// gigabytes, and past 2 GB Xlib ends the process.
inline constexpr uint32_t MAX_SIDE = 8192;

// Whether the editor can draw a window of w x h pixels. X makes no window with a side of 0.
inline constexpr bool drawable(uint32_t w, uint32_t h) {
    return w > 0 && h > 0 && w <= MAX_SIDE && h <= MAX_SIDE;
}

// An adjusted height, width x DESIGN_H / DESIGN_W, stays below its width: the
// design is wider than high, so MAX_W x MAX_W bounds every adjusted size.
static_assert(drawable(MAX_W, MAX_W), "every adjusted size is drawable");

} // namespace zlgui
