#pragma once
// A stand-in for the plug-in shell behind the editor's six callbacks: nine
// parameter values clamped to their ranges, and a log of what the editor did.
#include <cmath>
#include <string>
#include <vector>

#include "editor/gui.h"

namespace fake {

struct Range {
    double min, max, def;
};

inline constexpr Range RANGES[9] = {{-3, 3, 0},         {0, 6, 3},      {-1, 1, 0},
                                    {0, 2, 0},          {0, 1, 0},      {0, 1, 0},
                                    {80, 4000, 847.13}, {-30, 10, -10}, {-24, 24, 0}};

struct Write {
    int id;
    double value;
};

struct Gesture {
    int id;
    bool begin;
};

struct Shell {
    double params[9];
    std::vector<Write> writes;
    std::vector<Gesture> gestures;
    std::string status = "CPU 0.0 % of one core \xC2\xB7 48000 Hz";
    double meters[2] = {0, 0};
    std::vector<double> now, flat; // what fetchCurves hands out
    int fetches = 0;

    Shell() {
        for (int i = 0; i < 9; ++i) params[i] = RANGES[i].def;
    }

    // Installs the callbacks into g, bound to this shell.
    void bind(zlgui::Gui& g) {
        g.getParam = [this](int32_t id) { return params[id]; };
        g.setParam = [this](int32_t id, double v) {
            if (!(v <= RANGES[id].max)) v = RANGES[id].max;
            if (v < RANGES[id].min) v = RANGES[id].min;
            if (v == params[id]) return;
            params[id] = v;
            writes.push_back({id, v});
        };
        g.statusText = [this] { return status; };
        g.gesture = [this](int32_t id, bool begin) { gestures.push_back({id, begin}); };
        g.fetchCurves = [this](std::vector<double>& n, std::vector<double>& f) {
            ++fetches;
            n = now;
            f = flat;
        };
        g.readMeters = [this](double* out) {
            out[0] = meters[0];
            out[1] = meters[1];
        };
    }
};

} // namespace fake
