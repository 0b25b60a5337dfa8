// The whole CLAP ABI layer that the module and the host use.
#pragma once

#include "plugin/clap/abi.h"
#include "plugin/clap/audio_ports.h"
#include "plugin/clap/entry.h"
#include "plugin/clap/events.h"
#include "plugin/clap/gui.h"
#include "plugin/clap/params.h"
#include "plugin/clap/plugin.h"
#include "plugin/clap/state.h"
#include "plugin/clap/timer_support.h"
#include "plugin/clap/version.h"
