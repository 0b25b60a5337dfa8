// Cairo's Xlib backend keeps each connection's display record alive in its font caches once
// text has been drawn on it, past XCloseDisplay and cairo_debug_reset_static_data. That
// memory is cairo's; the leak checker is told to leave it alone. Include in one file of a
// binary that draws an editor.
#pragma once

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libcairo.so\n";
}
