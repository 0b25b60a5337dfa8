// Temporary files that SIGINT, SIGTERM or SIGHUP must not leave behind: the signal's handler
// removes each one listed, then ends the process with the signal as it would have ended
// without the handler. A signal that the process ignores or handles itself stays so.
#pragma once

namespace zh {

// As mkostemp(path, O_CLOEXEC), with the file listed for removal at a stop signal. At most
// four files are listed at once; the slot to unlist with is set. -1 with errno on failure.
int makeListedTemp(char* path, int& slot);
// Takes the file off the list once it has been renamed or removed.
void unlistTemp(int slot);

} // namespace zh
