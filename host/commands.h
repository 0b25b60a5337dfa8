// The zhost commands other than "gui"; each returns the process exit code.
#pragma once

// Each command's usage line, "zhost COMMAND ..." and a newline, for its own usage message
// and for zhost's.
extern const char* const INFO_USAGE;
extern const char* const RENDER_USAGE;
extern const char* const SWEEP_USAGE;

// info PLUGIN.clap
int runInfo(int argc, char** argv);
// render PLUGIN.clap IN.wav OUT.wav [--set ID=VALUE ...] [--block N]
//        [--save-state FILE] [--load-state FILE]
int runRender(int argc, char** argv);
// sweep OUT.wav [--seconds S] [--rate HZ] [--channels 1|2]
int runSweep(int argc, char** argv);
