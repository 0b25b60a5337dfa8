// Window capture for zhost gui --screenshot.
#pragma once

#include <X11/Xlib.h>

#include <string>

// Writes the window's current contents, children included, as a PNG. The
// window must lie fully on the screen. On failure returns false with err set.
bool saveWindowPng(Display* dpy, Window win, const std::string& path, std::string& err);
