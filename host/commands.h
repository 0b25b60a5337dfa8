// The zhost commands other than "gui"; each returns the process exit code.
#pragma once

// info PLUGIN.clap
int runInfo(int argc, char** argv);
// render PLUGIN.clap IN.wav OUT.wav [--set ID=VALUE ...] [--block N]
//        [--save-state FILE] [--load-state FILE]
int runRender(int argc, char** argv);
// sweep OUT.wav [--seconds S] [--rate HZ] [--channels 1|2]
int runSweep(int argc, char** argv);
