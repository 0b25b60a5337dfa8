// Per-sample solver of a compiled circuit: states, nonlinear devices and the group Newton
// solve of the port equation v = p + Ann i(v).
#pragma once

#include "engine/rows.h"
#include "engine/sys.h"

#include <cstdint>
#include <vector>

namespace dk {

// One nonlinear device: nPorts consecutive device ports from `port`. The runner never reads
// kind, scale or param; it writes halfT at each load and, for a stateful device, moves integ,
// vPrev and the accumulators st (within lim) after every sample. The device law reads them all.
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

// Methods: set, setSwapping and step are defined in runner.cpp; solveGroup, buildA and evalDev,
// the group Newton solver, in newton.cpp (with the phase helpers of newton.h).
struct Runner {
    // One device's ports inside a slot.
    struct Blk {
        std::int32_t port = 0;
        std::int32_t nPorts = 0;
    };

    // Configuration, written by the owner; neither set nor step changes it, but for the devices'
    // halfT (written by set) and integrator fields (state, moved by step).
    std::vector<Dev> devs; // written before set
    DevFn fn = nullptr;
    std::vector<std::int32_t> groupOf; // group of each device, written before set
    std::vector<std::int32_t> probe;   // capacitor indices whose currents step reports
    std::int32_t maxIter = 12;         // Newton iterations per group solve
    std::int32_t globalTries = 4;      // global solves after the sweeps
    std::int32_t sweeps = 6;           // sweeps over the groups
    double tol = 1e-5;                 // V, largest residual of a converged slot
    double stepLimit = 30.0;           // V, largest port-voltage change of one Newton step
    bool allowDense = true;            // let set give dense enough run-time matrices dense rows
    // Chord Newton (cached factorisations) for slots of at least luMinSize ports, with every
    // factorisation dropped at the start of each sample.
    bool luPerStep = false;
    std::int32_t luMinSize = 8;
    bool globalFlag = false; // line search in the global solves after the sweeps
    // Chord Newton for every slot outside line search, factorisations kept across samples.
    bool luAlways = false;
    double contraction = 0.25; // a reused factorisation must shrink the residual by this

    // State: the loaded system and what each sample leaves for the next.
    Sys sys;
    std::vector<double> x;     // states: capacitor history currents, then inductor states
    std::vector<double> v;     // V, port voltages: prediction, iterate, solution
    std::vector<double> vPrev; // V, previous sample's solution
    std::vector<double> i;     // A, port currents at the last evaluation
    std::vector<std::vector<double>> luA;         // per slot: its cached L x L factorisation
    std::vector<std::vector<std::int32_t>> luPiv; // per slot: its pivot rows
    std::vector<std::uint8_t> luValid;            // per slot: the factorisation is current
    std::vector<double> probeOut;                 // A, one per probe entry, from the last step

    // Statistics, for inspection.
    std::int32_t iters = 0;        // Newton iterations of the last sample
    std::int32_t sweepsUsed = 0;   // how far the last sample's phases went
    std::int32_t failCount = 0;    // failed group solves and unconverged samples; never reset
    std::uint64_t factorCount = 0; // factorisations made by chord Newton
    std::uint64_t reuseCount = 0;  // chord Newton iterations on a cached factorisation

    // The loaded layout and the scratch of one sample, made by set; no caller writes it.
    struct Internal {
        std::vector<std::vector<std::int32_t>> groupDevs;  // per slot: its devices
        std::vector<std::vector<std::int32_t>> groupPorts; // per slot: its ports, device by device
        std::vector<std::vector<Blk>> groupBlk;            // per slot: its devices' blocks
        std::vector<std::int32_t> statefulDevs;
        // Per slot: its device, port and Ann[port][port] when it is one one-port device; the
        // device is -1 otherwise.
        struct OnePortSlot {
            std::int32_t dev = -1;
            std::int32_t port = 0;
            double annPP = 0.0;
        };
        std::vector<OnePortSlot> single;
        RowPack rows;           // csrP, csrX and csrY several rows to a vector, when all dense
        bool annFinite = false; // every entry of csrK is finite

        std::vector<double> z;     // [x, u, i] of the sample
        std::vector<double> p;     // V, linear part of the port voltages
        std::vector<double> ki;    // V, Ann i
        std::vector<double> pz;    // V, p + Ann i
        std::vector<double> J;     // 16 per port: its Jacobian row over its device's ports
        std::vector<double> A;     // Nn * Nn Newton matrix of a slot
        std::vector<double> dv;    // right-hand side and Newton step
        std::vector<double> r;     // V, residual of a slot
        std::vector<double> iOld;  // A, slot currents before the last re-evaluation
        std::vector<double> vSave; // V, slot voltages at the start of a line search
        std::vector<double> xv;    // V, csrX's product when the rows are not packed
        bool settled = false;      // the last slot solve ended within tolerance
        bool pzMoved = false;      // a current change moved pz since the flag was last cleared
    } internal;

    // Loads a compiled system; keeps states and port voltages where their sizes fit.
    void set(const Sys& s);
    // The same, exchanging the storage of s and of the loaded system instead of copying when
    // the loaded one has the shape and room of s: s is then left holding the former system,
    // which a compile of the same circuit refills without growing.
    void setSwapping(Sys& s);
    // Advances one sample: reads sys.Nu inputs, writes sys.No outputs. A system that is not
    // ready (a failed compile, or none loaded) gives zeros and changes nothing.
    void step(const double* u, double* y);
    // Newton solve of one slot with maxIter and stepLimit, without line search; returns its
    // residual norm on entry (or the diverged norm).
    double solveGroup(int slot);
    // Writes the slot's L x L Newton matrix I - Ann J into M.
    void buildA(int slot, double* M) const;
    // Evaluates device d at the present voltages into i and its rows of J.
    void evalDev(std::int32_t d);
};

} // namespace dk
