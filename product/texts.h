// Value texts that the host's parameter texts and the editor's lower bar share. The caller
// sets the C numeric locale (CNumeric).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

// printf's text of v by a format that begins with a signed conversion ("%+.1f dB"); one that
// shows as zero reads "+0", never "-0". The text must fit: a cut one is judged as cut.
inline void signed_text(char* buf, std::size_t size, const char* format, double v) {
    std::snprintf(buf, size, format, v);
    if (size > 0 && buf[0] == '-' && std::strtod(buf, nullptr) == 0) buf[0] = '+';
}

// The tilt pivot's text after prefix: kilohertz from 999.5 Hz on, where the hertz text would
// read 1000 (which, read back, is the kilohertz range); hertz below and for no number.
inline void pivot_text(char* buf, std::size_t size, const char* prefix, double hz) {
    if (hz >= 999.5)
        std::snprintf(buf, size, "%s%.2f kHz", prefix, hz / 1000);
    else
        std::snprintf(buf, size, "%s%.0f Hz", prefix, hz);
}
