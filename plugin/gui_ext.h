// What the gui extension, the editor callbacks and the status timer share.
#pragma once

#include "plugin/plugin.h"

// Asks the host for a parameter flush when it offers clap.params.
void request_flush(const Plugin* p);

// Binds the editor's six callbacks to the instance p.
void install_callbacks(Plugin* p, zlgui::Gui& g);
