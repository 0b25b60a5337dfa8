#include "host/stop_cleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace zh {

namespace {

constexpr int SLOTS = 8;

// The named signals whose default action ends the process, with a core dump or without; the
// real-time ones, which end it too, are added by number. SIGKILL and SIGSTOP cannot be caught.
const int NAMED_STOP_SIGNALS[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : NAMED_STOP_SIGNALS) sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    return set;
}

struct Listed {
    int folderFd;
    char name[NAME_MAX + 1];
};

// Written only with the stop signals held, read by their handler.
Listed listed[SLOTS];
std::atomic<bool> inUse[SLOTS];

// Only async-signal-safe calls: unlinkat, signal and raise.
void onStop(int sig) {
    for (int i = 0; i < SLOTS; ++i)
        if (inUse[i].load()) unlinkat(listed[i].folderFd, listed[i].name, 0);
    std::signal(sig, SIG_DFL);
    // Held until the handler returns, then it ends the process.
    std::raise(sig);
}

// Only where the signal would end the process: not where it is ignored (nohup) or handled.
void installHandlers() {
    struct sigaction act {};
    act.sa_handler = onStop;
    act.sa_mask = stopSignals();
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old {};
        if (!sigismember(&act.sa_mask, sig)) continue;
        if (sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
            old.sa_handler == SIG_DFL)
            sigaction(sig, &act, nullptr);
    }
}

// Six letters or digits from a mix of the clock, the process and a count, as mkstemp's.
void fillSuffix(char* x) {
    static uint64_t count = 0;
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    uint64_t z = static_cast<uint64_t>(t.tv_nsec) ^ (static_cast<uint64_t>(t.tv_sec) << 30) ^
                 (static_cast<uint64_t>(getpid()) << 20) ^ (++count * 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 31)) * 0xbf58476d1ce4e5b9ull;
    z ^= z >> 29;
    const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int i = 0; i < 6; ++i, z /= 62) x[i] = digits[z % 62];
}

} // namespace

StopSignalsHeld::StopSignalsHeld() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, &saved);
}

StopSignalsHeld::~StopSignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

int makeListedTemp(int folderFd, char* pattern, int& slot) {
    const size_t len = std::strlen(pattern);
    if (len < 6 || std::strcmp(pattern + len - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    if (len > NAME_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    StopSignalsHeld held;
    static bool installed = false;
    if (!installed) installHandlers();
    installed = true;
    slot = 0;
    while (slot < SLOTS && inUse[slot].load()) ++slot;
    if (slot == SLOTS) {
        errno = EMFILE;
        return -1;
    }
    Listed& l = listed[slot];
    l.folderFd = folderFd;
    std::memcpy(l.name, pattern, len + 1);
    for (int tries = 0; tries < 100; ++tries) {
        fillSuffix(l.name + len - 6);
        const int fd = openat(folderFd, l.name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            std::memcpy(pattern, l.name, len);
            inUse[slot].store(true);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

void unlistTemp(int slot) {
    inUse[slot].store(false);
}

} // namespace zh
