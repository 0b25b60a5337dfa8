// zhost: loads a CLAP module and drives its plug-in from the command line.
#include "host/commands.h"
#include "host/output_file.h"
#if ZH_HAVE_GUI
#include "host/gui.h"
#endif

#include <cstdio>
#include <cstring>

static int usage() {
    std::fprintf(stderr, "usage:\n  %s  %s  %s", INFO_USAGE, RENDER_USAGE, SWEEP_USAGE);
#if ZH_HAVE_GUI
    std::fprintf(stderr, "  %s", GUI_USAGE);
#endif
    return 2;
}

int main(int argc, char** argv) {
    // Before anything is opened, so that a descriptor the caller closed is told from one the
    // program opened.
    zh::noteCallerDescriptors();
    if (argc < 2) return usage();
    const char* cmd = argv[1];
    if (!std::strcmp(cmd, "info")) return runInfo(argc - 1, argv + 1);
    if (!std::strcmp(cmd, "render")) return runRender(argc - 1, argv + 1);
    if (!std::strcmp(cmd, "sweep")) return runSweep(argc - 1, argv + 1);
#if ZH_HAVE_GUI
    if (!std::strcmp(cmd, "gui")) return runGui(argc - 1, argv + 1);
#endif
    return usage();
}
