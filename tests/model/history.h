// A fixed history of one channel unit that touches every path of the solver and the unit:
// steady signal, clipping into the rescue phase, glides of tilt, balance and pivot to their
// final snaps, bass, filter and slope switches, a blow-up with its recovery, and a reset. It is
// written as a byte stream (raw floats, doubles and counters, host byte order), recorded once by
// record_history and compared byte for byte by history_test.
#pragma once

#include "model/unit.h"
#include "tests/support/settle.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zvtest {

// Every sample: the output, iters, sweepsUsed and failCount.
struct SampleRecord {
    float out;
    std::uint16_t iters;
    std::uint8_t sweepsUsed;
    std::uint8_t failCount; // low byte of the running count
};
static_assert(sizeof(SampleRecord) == 8, "no padding in the stream");

// Every checkpointInterval samples and at the end of each phase: the whole solver state,
// the setting, the peaks since the previous checkpoint and the unit's counters.
constexpr int checkpointInterval = 128;

struct History {
    std::vector<unsigned char> bytes;
    std::vector<std::string> phases;  // name of each phase, in order
    std::vector<std::size_t> offsets; // where each phase starts in bytes
    std::vector<std::string> notes;   // what a phase failed to reach, for the test to report
    int rescues = 0;                  // samples whose solve went on to the rescue phase

    template <class T> void put(const T& v) {
        const auto* p = reinterpret_cast<const unsigned char*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    void put(const std::vector<double>& v) {
        for (double d : v) put(d);
    }
};

// Values that are not numbers keep no fixed bits across orders of commutative operations, so
// the history avoids them in everything it records.
inline void checkpoint(History& h, zolvane::Unit& u) {
    const dk::Runner& r = u.core.run;
    for (const std::vector<double>* w : {&r.x, &r.v, &r.vPrev, &r.i, &r.internal.pz})
        for (double d : *w)
            if (std::isnan(d)) {
                h.notes.push_back("a state that is not a number in phase " + h.phases.back());
                break;
            }
    h.put(r.x);
    h.put(r.v);
    h.put(r.vPrev);
    h.put(r.i);
    h.put(r.internal.pz);
    h.put(r.failCount);
    h.put(u.core.setting.tilt);
    h.put(u.core.setting.pivot);
    h.put(u.core.setting.bal);
    h.put(u.core.capScale);
    h.put(u.peakA);
    h.put(u.peakB);
    h.put(u.holdoff);
    h.put(u.ctr);
    u.peakA = 0;
    u.peakB = 0;
}

// Runs n samples one at a time; the input of sample k of the phase is signal(k).
inline void run(History& h, zolvane::Unit& u, int n, const std::function<float(int)>& signal) {
    for (int k = 0; k < n; ++k) {
        float s = signal(k);
        u.process(&s, 1);
        const dk::Runner& r = u.core.run;
        h.put(SampleRecord{s, static_cast<std::uint16_t>(r.iters),
                           static_cast<std::uint8_t>(r.sweepsUsed),
                           static_cast<std::uint8_t>(r.failCount)});
        if (r.sweepsUsed > r.sweeps + r.globalTries) ++h.rescues;
        if ((k + 1) % checkpointInterval == 0) checkpoint(h, u);
    }
    checkpoint(h, u);
}

inline std::function<float(int)> sine(double amp, double hz) {
    return [=](int k) { return static_cast<float>(amp * std::sin(2 * M_PI * hz * k / 48000.0)); };
}

inline bool atTarget(const zolvane::Unit& u) {
    const zolvane::Setting& c = u.core.setting;
    // The glide ends on exp(log(target)), as it moves pivot in the log domain.
    const double pivot =
        std::exp(std::log(u.target.pivot > 0 ? u.target.pivot : zolvane::pivot0()));
    return c.tilt == u.target.tilt && c.bal == u.target.bal && c.pivot == pivot;
}

inline History recordHistory() {
    History h;
    zolvane::Unit u;
    zolvane::Setting start;
    start.steps = false;
    settle(u, start);
    auto phase = [&](const char* name) {
        h.phases.push_back(name);
        h.offsets.push_back(h.bytes.size());
    };
    auto glideToEnd = [&](const char* name, int n, const std::function<float(int)>& signal) {
        phase(name);
        if (atTarget(u)) h.notes.push_back(std::string(name) + ": nothing to glide");
        run(h, u, n, signal);
        if (!atTarget(u)) h.notes.push_back(std::string(name) + ": the glide did not end");
    };

    phase("steady 1 kHz");
    run(h, u, 1024, sine(0.3, 1000));

    // 20 V at the source, far beyond both rails, in tones and hard steps.
    auto clipped = [](int k) {
        const float tone = static_cast<float>(std::sin(2 * M_PI * 100 * k / 48000.0));
        return k % 300 < 150 ? tone : (k % 20 < 10 ? 1.0f : -1.0f);
    };
    phase("clipping");
    u.inGain = 30;
    run(h, u, 2048, clipped);

    // The group solves converge within the sweeps at any drive, so the solver's limits (fields
    // its owner may write) are cut to one iteration to send clipped samples on to the rescue.
    phase("rescue");
    dk::Runner& r = u.core.run;
    r.maxIter = 1;
    r.sweeps = 1;
    r.globalTries = 1;
    run(h, u, 1024, clipped);
    if (h.rescues == 0) h.notes.push_back("rescue: no sample reached the rescue phase");
    r.maxIter = dk::Runner{}.maxIter;
    r.sweeps = dk::Runner{}.sweeps;
    r.globalTries = dk::Runner{}.globalTries;
    u.inGain = defaultInGain();

    aim(u, [](zolvane::Setting& t) { t.tilt = 1; });
    glideToEnd("tilt glide", 7200, sine(0.3, 1000));
    aim(u, [](zolvane::Setting& t) { t.bal = 0.9; });
    glideToEnd("balance glide", 6000, sine(0.3, 440));
    aim(u, [](zolvane::Setting& t) { t.pivot = 2000; });
    glideToEnd("pivot glide", 8400, sine(0.3, 2500));

    struct Switch {
        std::int32_t bass, filter;
        bool slope;
    };
    const Switch switches[] = {{-1, 0, false}, {-3, 0, false}, {2, 0, false}, {0, 0, false},
                               {0, 1, false},  {0, 2, false},  {0, 2, true},  {0, 1, true},
                               {0, 0, true},   {0, 0, false}};
    phase("switches");
    for (const Switch& s : switches) {
        aim(u, [&](zolvane::Setting& t) {
            t.bass = s.bass;
            t.filter = s.filter;
            t.slope = s.slope;
        });
        run(h, u, 384, sine(0.5, 150));
    }

    // Blown up in the middle of a glide: restored with the setting of that moment, the glide
    // goes on, and a second blow-up inside the hold-off is only silenced.
    aim(u, [](zolvane::Setting& t) { t.tilt = -1; });
    phase("blow-up");
    run(h, u, 300, sine(0.3, 1000));
    for (double& x : u.core.run.x) x = 1e12;
    run(h, u, 1000, sine(0.3, 1000));
    if (u.holdoff == 0) h.notes.push_back("blow-up: no restore");
    for (double& x : u.core.run.x) x = -1e12;
    glideToEnd("recovery", 7000, sine(0.3, 1000));

    // Reset: back to the settled copy, the target applied in full.
    phase("reset");
    zolvane::Setting t = u.target;
    t.tilt = -2;
    t.pivot = 300;
    t.bal = 0.6;
    t.bass = -2;
    u.reset(t, defaultInGain());
    run(h, u, 1024, sine(0.3, 1000));
    return h;
}

} // namespace zvtest
