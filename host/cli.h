// Pieces shared by the zhost commands that drive a plug-in.
#pragma once

#include "host/hostlib.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zh {

using ParamSets = std::vector<std::pair<clap_id, double>>;

// A decimal count of digits alone (no sign, space or exponent) from min to max.
bool parseCount(const char* text, uint64_t min, uint64_t max, uint64_t& n);
// A finite decimal number with an optional sign: no space, no hex, no "nan" or "inf".
bool parseNumber(const char* text, double& value);

// Takes the argument of --set ID=VALUE (a decimal id and a finite decimal number) into sets;
// false, with a message, when it is malformed.
bool addSet(const char* arg, ParamSets& sets);

// Whether every set names a parameter of the plug-in; false, with a message that names
// --set and the first id that is none.
bool setsNameParams(const Instance& in, const ParamSets& sets);

// Prints "zhost: msg" and gives the exit code of a failed command.
int fail(const std::string& msg);

// A module and the one plug-in instance made from it, released in the order a host does.
struct Loaded {
    Module module;
    Host host;
    Instance inst;

    Loaded() = default;
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    ~Loaded();
};

// Loads the module and creates its first plug-in; false with err set on failure.
bool openPlugin(Loaded& l, const std::string& path, std::string& err);

} // namespace zh
