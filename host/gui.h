// The zhost "gui" command: opens the plug-in's editor in a window of its own.
#pragma once

extern const char* const GUI_USAGE;

// argv[0] is "gui"; returns the process exit code.
int runGui(int argc, char** argv);
