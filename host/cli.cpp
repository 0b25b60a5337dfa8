#include "host/cli.h"

#include <cstdio>
#include <cstdlib>

namespace zh {

namespace {

bool parseSet(const char* arg, std::pair<clap_id, double>& out) {
    char* end = nullptr;
    long id = std::strtol(arg, &end, 10);
    if (end == arg || *end != '=' || id < 0) return false;
    const char* v = end + 1;
    double value = std::strtod(v, &end);
    if (end == v || *end) return false;
    out = {static_cast<clap_id>(id), value};
    return true;
}

} // namespace

bool addSet(const char* arg, ParamSets& sets) {
    std::pair<clap_id, double> s;
    if (!parseSet(arg, s)) {
        std::fprintf(stderr, "zhost: --set wants ID=VALUE, got %s\n", arg);
        return false;
    }
    sets.push_back(s);
    return true;
}

int fail(const std::string& msg) {
    std::fprintf(stderr, "zhost: %s\n", msg.c_str());
    return 1;
}

Loaded::~Loaded() {
    destroy(inst);
    if (module.handle) unload(module);
}

bool openPlugin(Loaded& l, const std::string& path, std::string& err) {
    return load(l.module, path, err) && create(l.inst, l.module, l.host, "", err);
}

} // namespace zh
