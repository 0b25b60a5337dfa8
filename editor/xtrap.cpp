#include "editor/xtrap.h"

namespace kmx {

Reg& reg() {
    static Reg r;
    return r;
}

int& depth() {
    static int d = 0;
    return d;
}

Handler& prevH() {
    static Handler h = nullptr;
    return h;
}

int onError(Display* display, XErrorEvent* event) {
    Handler prev = nullptr;
    {
        std::lock_guard lock(reg().mutex);
        if (reg().displays.count(display) != 0) return 0;
        prev = prevH();
    }
    // Called without the registry mutex: the previous handler may itself make X calls.
    if (prev != nullptr && prev != &onError) return prev(display, event);
    return 0;
}

Guard::Guard() {
    std::lock_guard lock(reg().mutex);
    if (depth()++ == 0) {
        Handler old = XSetErrorHandler(&onError);
        prevH() = old == &onError ? nullptr : old;
    }
}

Guard::~Guard() {
    std::lock_guard lock(reg().mutex);
    if (--depth() == 0) {
        Handler replaced = XSetErrorHandler(prevH());
        // Someone installed a handler of their own while we were armed: keep theirs.
        if (replaced != &onError) XSetErrorHandler(replaced);
        prevH() = nullptr;
    }
}

} // namespace kmx
