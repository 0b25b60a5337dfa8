#include "model/unit.h"

#include "engine/scale.h"
#include "model/calibrate.h"
#include "model/resolve.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace zolvane {

namespace {

// Once per control block: moves tilt, pivot (in the log domain) and balance by the fraction k of
// their remaining distance, a first-order glide with a 15 ms time constant.
void glide(Unit& u) {
    double k = 1 - std::exp(-CONTROL_BLOCK / (0.015 * u.fs));
    Setting cur = u.core.setting;
    const Setting t = resolved(u.target);
    double tt = t.tilt;
    double tp = t.pivot;
    double tb = t.bal;
    bool moved = false;

    // A difference that is not a number counts as moved.
    double d = tt - cur.tilt;
    if (d != 0) {
        cur.tilt = std::fabs(d) > 1e-4 ? cur.tilt + k * d : tt;
        moved = true;
    }

    double lc = std::log(cur.pivot > 0 ? cur.pivot : pivot0());
    double lt = std::log(tp > 0 ? tp : pivot0());
    double dl = lt - lc;
    if (dl != 0) {
        cur.pivot = std::fabs(dl) > 1e-5 ? std::exp(lc + k * dl) : std::exp(lt);
        moved = true;
    } else {
        cur.pivot = std::exp(lc);
    }

    double db = tb - cur.bal;
    if (db != 0) {
        cur.bal = std::fabs(db) > 1e-4 ? cur.bal + k * db : tb;
        moved = true;
    }

    if (moved) u.core.apply(cur);
}

// A target as the unit keeps it: the balance resolved, the tilt and its mode as given.
Setting kept(const Setting& t) {
    Setting k = t;
    k.bal = resolved(t).bal;
    return k;
}

} // namespace

bool Unit::activate(double rate, const Setting& t, double gain) {
    fs = rate;
    inGain = gain;
    target = kept(t);
    core.fs = fs;
    core.parts = parts;
    core.restart();
    ready = false;
    if (!core.apply(resolved(target))) return false;
    const double zero = 0.0;
    double out[3];
    const int warmup = static_cast<int>(0.05 * fs);
    for (int k = 0; k < warmup; ++k) core.run.step(&zero, out);
    snap = core;
    ready = true;
    return true;
}

void Unit::retarget(const Setting& t) {
    target = kept(t);
    const Setting& cur = core.setting;
    if (cur.bass != target.bass || cur.filter != target.filter || cur.slope != target.slope) {
        Setting s = cur;
        s.bass = target.bass;
        s.filter = target.filter;
        s.slope = target.slope;
        core.apply(s);
    }
}

void Unit::reset(const Setting& t, double gain) {
    // The settled copy holds no signal, whatever the scale.
    inGain = gain;
    core = snap;
    retarget(t);
    core.apply(resolved(target));
    ctr = 0;
}

void Unit::process(float* buf, int n) {
    if (!ready) {
        if (n > 0) std::fill(buf, buf + n, 0.0f);
        return;
    }
    const double norm = inGain * gain0();
    for (int j = 0; j < n; ++j) {
        float s = buf[j];
        double v = 0;
        if (std::fabs(s) <= FLT_MAX) {
            v = static_cast<double>(s) * inGain;
            v = v >= 20 ? 20 : std::max(v, -20.0);
        }

        if (ctr + 1 >= CONTROL_BLOCK) {
            ctr = 0;
            glide(*this);
        } else {
            ++ctr;
        }

        double y[3];
        core.run.step(&v, y);
        if (std::fabs(y[1]) > peakA) peakA = std::fabs(y[1]);
        if (std::fabs(y[2]) > peakB) peakB = std::fabs(y[2]);

        // The tone stage inverts; the minus sign restores the polarity.
        double o = -y[0] / norm;
        if (std::fabs(o) < 100) {
            buf[j] = static_cast<float>(o);
            if (holdoff > 0) --holdoff;
            continue;
        }
        buf[j] = 0.0f;
        if (holdoff > 0) {
            --holdoff;
            continue;
        }
        // Blown up: back to the settled state with the current setting, then hold off.
        Setting c = core.setting;
        core = snap;
        core.apply(c);
        holdoff = static_cast<std::int32_t>(0.1 * fs);
        --holdoff;
    }
}

void Unit::setInGain(double g) {
    if (g == inGain) return;
    const double k = g / inGain;
    if (ready && std::isfinite(k)) dk::scaleStates(core.run, k);
    inGain = g;
}

} // namespace zolvane
