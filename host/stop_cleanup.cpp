#include "host/stop_cleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace zh {

namespace {

constexpr int SLOTS = 4;
const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Written only with the stop signals blocked, read by their handler.
char listed[SLOTS][PATH_MAX];
std::atomic<bool> inUse[SLOTS];

// Only async-signal-safe calls: unlink, signal and raise.
void onStop(int sig) {
    for (int i = 0; i < SLOTS; ++i)
        if (inUse[i].load()) unlink(listed[i]);
    std::signal(sig, SIG_DFL);
    // Blocked until the handler returns, then it ends the process.
    std::raise(sig);
}

void installHandlers() {
    struct sigaction act {};
    act.sa_handler = onStop;
    sigemptyset(&act.sa_mask);
    for (int sig : STOP_SIGNALS) sigaddset(&act.sa_mask, sig);
    for (int sig : STOP_SIGNALS) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
            sigaction(sig, &act, nullptr);
    }
}

// Keeps the stop signals from this thread while the list changes.
struct StopSignalsBlocked {
    sigset_t saved;
    StopSignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : STOP_SIGNALS) sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &saved);
    }
    ~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
};

} // namespace

int makeListedTemp(char* path, int& slot) {
    const size_t len = std::strlen(path);
    if (len >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    StopSignalsBlocked blocked;
    static bool installed = false;
    if (!installed) installHandlers();
    installed = true;
    slot = 0;
    while (slot < SLOTS && inUse[slot].load()) ++slot;
    if (slot == SLOTS) {
        errno = EMFILE;
        return -1;
    }
    std::memcpy(listed[slot], path, len + 1);
    const int fd = mkostemp(listed[slot], O_CLOEXEC);
    if (fd < 0) return -1;
    std::memcpy(path, listed[slot], len);
    inUse[slot].store(true);
    return fd;
}

void unlistTemp(int slot) {
    inUse[slot].store(false);
}

} // namespace zh
