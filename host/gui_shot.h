// Window capture for zhost gui --screenshot.
#pragma once

#include "host/output_file.h"

#include <X11/Xlib.h>

#include <string>

// Writes the window's current contents, children included, as a PNG into out. Unless
// the window is redirected (composite), it must lie fully on the screen and
// uncovered. On failure returns false with err set.
bool saveWindowPng(Display* dpy, Window win, zh::OutputFile& out, std::string& err);
