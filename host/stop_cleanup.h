// Temporary files that a signal ending the process must not leave behind: for every signal
// that can be caught and whose default action ends the process (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE, SIGXFSZ, SIGUSR1, SIGALRM, the real-time signals, ...), a handler removes
// each file listed, then ends the process with the signal as it would have ended without the
// handler. A signal that the process ignores or handles itself stays so.
#pragma once

#include <csignal>

namespace zh {

// A new file of a fresh name made from pattern (a name ending in XXXXXX, which is replaced)
// in the folder that folderFd opens, listed for removal at a stop signal through that handle,
// so that it is found also after the folder was renamed. At most eight files are listed at
// once, each on a slot of its own, which is set. The fd, or -1 with errno on failure.
int makeListedTemp(int folderFd, char* pattern, int& slot);
// Takes the file off the list once it has been renamed or removed.
void unlistTemp(int slot);

// Holds the stop signals back on this thread for its lifetime; one that arrives meanwhile
// takes effect at the end.
struct StopSignalsHeld {
    sigset_t saved;
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;
};

} // namespace zh
