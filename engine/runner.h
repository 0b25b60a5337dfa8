// Per-sample solver of a compiled circuit: states, nonlinear devices and the group Newton
// solve of the port equation v = p + Ann i(v).
#pragma once

#include "engine/rows.h"
#include "engine/sys.h"

#include <cstdint>
#include <vector>

namespace dk {

// One nonlinear device: nPorts consecutive device ports from `port`. The runner never reads
// kind, scale, param or the integrator fields; the device law does.
struct Dev {
    std::int32_t kind = 0;
    std::int32_t port = 0;
    std::int32_t nPorts = 1;       // 1 to 4
    const double* param = nullptr; // owned by the caller, valid while the runner steps
    double scale = 1.0;
    bool stateful = false;   // the runner updates the integrator fields after every sample
    double integ = 0.0;      // V s, trapezoidal integral of the first port's voltage
    double vPrev = 0.0;      // V, first port's voltage at the previous sample
    double halfT = 0.0;      // s, written by Runner::set for stateful devices
    std::int32_t nStops = 0; // clamped accumulators in use, 0 to 8
    double st[8] = {};       // V s, clamped accumulators of the same integral
    double lim[8] = {};      // accumulator k stays within -lim[k] .. +lim[k]
};

// Device law: from the nPorts voltages v, writes the port currents i and the row-major
// Jacobian J[r * nPorts + c] = di_r / dv_c. Must be a pure function of its inputs.
using DevFn = void (*)(const Dev& dev, const double* v, double* i, double* J);

struct Runner {
    // One device's ports inside a slot.
    struct Blk {
        std::int32_t port = 0;
        std::int32_t nPorts = 0;
    };

    Sys sys;
    std::vector<double> x;     // states: capacitor history currents, then inductor states
    std::vector<double> v;     // V, port voltages: prediction, iterate, solution
    std::vector<double> i;     // A, port currents at the last evaluation
    std::vector<double> xv;    // V, state-port voltages of the sample
    std::vector<double> p;     // V, linear part of the port voltages
    std::vector<double> J;     // 16 per port: its Jacobian row over its device's ports
    std::vector<double> A;     // Nn * Nn scratch Newton matrix
    std::vector<double> dv;    // right-hand side and Newton step
    std::vector<double> r;     // V, residual of a slot
    std::vector<double> pz;    // V, p + Ann i
    std::vector<double> iOld;  // A, slot currents before the last re-evaluation
    std::vector<double> vPrev; // V, previous sample's solution
    std::vector<double> vSave; // V, slot voltages at the start of a line search
    bool rescue = false;       // line-search mode
    std::vector<Dev> devs;
    DevFn fn = nullptr;
    std::int32_t maxIter = 12;
    std::int32_t globalTries = 4;
    std::int32_t sweeps = 6;
    double tol = 1e-5;       // V
    double stepLimit = 30.0; // V
    std::int32_t iters = 0;  // statistics
    std::int32_t sweepsUsed = 0;
    std::int32_t failCount = 0;
    bool allowDense = true;
    bool luPerStep = false;
    std::int32_t luMinSize = 8;
    bool globalFlag = false;
    bool luAlways = false;
    double contraction = 0.25;
    std::vector<std::vector<double>> luA;
    std::vector<std::vector<std::int32_t>> luPiv;
    std::vector<std::uint8_t> luValid;
    std::uint64_t factorCount = 0; // statistics
    std::uint64_t reuseCount = 0;  // statistics
    std::vector<std::vector<std::int32_t>> groupDevs;
    std::vector<std::vector<std::int32_t>> groupPorts;
    std::vector<std::int32_t> groupOf;
    std::vector<std::int32_t> probe; // capacitor indices whose currents step reports
    std::vector<double> probeOut;    // A, one per probe entry
    std::vector<double> z;           // [x, u, i] of the sample
    std::vector<double> ki;          // V, Ann i
    std::vector<std::vector<Blk>> groupBlk;
    std::vector<std::int32_t> statefulDevs;

    // Derived from the loaded system by set, and passed between the steps of one sample; no
    // caller reads or writes it.
    struct Internal {
        RowPack rows;           // csrP, csrX and csrY several rows to a vector, when all dense
        bool annFinite = false; // every entry of csrK is finite
        bool settled = false;   // the last slot solve ended within tolerance
        bool pzMoved = false;   // a current change moved pz since the flag was last cleared
        // Per slot: its device, port and Ann[port][port] when it is one one-port device; the
        // device is -1 otherwise.
        struct OnePortSlot {
            std::int32_t dev = -1;
            std::int32_t port = 0;
            double annPP = 0.0;
        };
        std::vector<OnePortSlot> single;
    } internal;

    // Loads a compiled system; keeps states and port voltages where their sizes fit.
    void set(const Sys& s);
    // The same, exchanging the storage of s and of the loaded system instead of copying when
    // the loaded one has the shape and room of s: s is then left holding the former system,
    // which a compile of the same circuit refills without growing.
    void setSwapping(Sys& s);
    // Advances one sample: reads sys.Nu inputs, writes sys.No outputs.
    void step(const double* u, double* y);
    // Newton solve of one slot; returns its residual norm on entry (or the diverged norm).
    double solveGroup(int s);
    // Writes slot s's L x L Newton matrix I - Ann J into M.
    void buildA(int s, double* M) const;
    // Evaluates device d at the present voltages into i and its rows of J.
    void evalDev(std::int32_t d);
};

} // namespace dk
