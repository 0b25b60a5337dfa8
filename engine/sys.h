#pragma once

#include "engine/mat.h"

#include <cstdint>
#include <vector>

namespace dk {

// A circuit compiled for one sample rate by the nodal DK method. With x the states, u the
// inputs and i the device-port currents:
//   v_x = Axx x + Axu u + Axn i;  v_n = Anx x + Anu u + Ann i;  y = Aox x + Aou u + Aon i.
struct Sys {
    // Run-time matrix: compressed rows, optionally with a dense copy.
    struct Csr {
        std::vector<std::int32_t> rowPtr;
        std::vector<std::int32_t> col;
        std::vector<double> val;
        std::int32_t ncols = 0;
        bool dense = false;
        std::vector<double> denseVal;

        // Records the column count and picks the dense form when allowed, at least 8 columns
        // and at least 60 percent of the entries stored.
        void fin(std::int32_t ncols, bool allowDense);
        // y = M x, one value per row. The dense form sums a row over every column in four
        // interleaved sums, the sparse form over its stored entries in two: the orders differ, so
        // the last bits depend on the form fin chose, and so on Runner::allowDense.
        void apply(const double* x, double* y) const;
    };

    std::int32_t Nx = 0;
    std::int32_t Nn = 0;
    std::int32_t Nu = 0;
    std::int32_t No = 0;
    std::int32_t Nc = 0;
    double T = 0.0;
    Mat Axx;
    Mat Axu;
    Mat Axn;
    Mat Anx;
    Mat Anu;
    Mat Ann;
    Mat Aox;
    Mat Aou;
    Mat Aon;
    std::vector<double> capG;
    std::vector<Mat> indY;
    std::vector<std::int32_t> indStart;
    Mat tAnn;
    Csr csrP; // [x, u] -> device-port prediction Anx x + Anu u
    Csr csrK; // [i] -> Ann i
    Csr csrX; // [x, u, i] -> state-port voltages
    Csr csrY; // [x, u, i] -> outputs
    bool ready = false;

    // Builds tAnn and the four sparse run-time matrices from the nine blocks.
    void finish();
    // Back to the value-initialised state, keeping the storage of every matrix and list but
    // the inductor companions.
    void clear();
};

} // namespace dk
