// The shell's plug-in functions that create puts into each instance's function table.
#pragma once

#include "plugin/plugin.h"

bool pl_activate(const clap_plugin* plugin, double sample_rate, uint32_t min_frames,
                 uint32_t max_frames);
void pl_deactivate(const clap_plugin* plugin);
bool pl_start(const clap_plugin* plugin);
void pl_stop(const clap_plugin* plugin);
void pl_reset(const clap_plugin* plugin);
clap_process_status pl_process(const clap_plugin* plugin, const clap_process* process);
