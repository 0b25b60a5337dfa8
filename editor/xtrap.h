// X error trap and the registry of the editor's own X connections.
//
// The X library reports protocol errors through one handler for the whole
// process, and its default handler ends the process. While a Guard is open
// anywhere, onError is installed: errors on registered (editor) connections are
// dropped, errors on any other connection go to the handler that was installed
// before the first guard.
#pragma once

#include <X11/Xlib.h>

#include <mutex>
#include <set>

namespace kmx {

using Handler = int (*)(Display*, XErrorEvent*);

struct Reg {
    std::mutex mutex;            // guards displays and the trap state below
    std::set<Display*> displays; // not owned: each instance opens and closes its own
};

// The process's registry, built on first use.
Reg& reg();

// Trap state, read and written only with reg().mutex held.
int& depth();     // guards open in the process right now
Handler& prevH(); // handler installed when depth last rose from 0, or null

int onError(Display* display, XErrorEvent* event);

// Keeps onError installed for its lifetime. Enter before taking an instance's
// guiMutex and leave after releasing it; synchronise the instance's connection
// before releasing the mutex, so its errors arrive while the trap is in place.
struct Guard {
    Guard();
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

} // namespace kmx
