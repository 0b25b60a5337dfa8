// The zhost commands other than "gui"; each takes its arguments from argv[1] on and returns
// the process exit code.
#pragma once

// Each command's usage line, "zhost COMMAND ..." and a newline, for its own usage message
// and for zhost's.
extern const char* const INFO_USAGE;
extern const char* const RENDER_USAGE;
extern const char* const SWEEP_USAGE;

int runInfo(int argc, char** argv);
int runRender(int argc, char** argv);
int runSweep(int argc, char** argv);
