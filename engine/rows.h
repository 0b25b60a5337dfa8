// The dense run-time rows of a loaded system, several rows to a vector: csrP, csrX and csrY
// stacked and stored column by column in groups of `width` rows, so that one vector holds one
// column of a group and each lane sums its own row in the dense form's order to the last bit.
// The blocks of four columns that read only states and inputs are summed for every row in one
// pass before the port solve; the rows of csrX and csrY are finished after it.
#pragma once

#include "engine/lanes.h"
#include "engine/sys.h"

#include <cstdint>
#include <vector>

namespace dk {

struct RowPack {
    bool active = false;      // csrP, csrX and csrY were all dense when packed
    std::int32_t width = 2;   // rows per group: 2, 4 or 8, chosen by the processor
    std::int32_t rowsP = 0;   // csrP's rows, first
    std::int32_t rowsX = 0;   // csrX's rows, next
    std::int32_t rowsY = 0;   // csrY's rows, last
    std::int32_t groupsP = 0; // groups holding rows of csrP
    std::int32_t groups = 0;  // all groups
    std::int32_t cols = 0;    // columns stored per group: Nx + Nu + Nn
    std::int32_t colsP = 0;   // csrP's columns: Nx + Nu
    std::int32_t shared = 0;  // end of the blocks of four within the first colsP columns
    std::int32_t blocks = 0;  // end of the blocks of four of csrX's and csrY's rows
    std::vector<double> val;  // [group][column][lane]

    using PassFn = void (*)(RowPack& pk, const double* z);

    // The passes chosen for the layout, and what the first leaves for the second; no caller
    // reads or writes it.
    struct Internal {
        PassFn first = nullptr;
        PassFn second = nullptr;
        // [group][partial sum][lane]: the four partial sums, kept only while later blocks
        // (blocks > shared) still add to them.
        std::vector<double> sums;
        // [group][lane]: after the first pass csrP's rows finished, and every group joined and
        // summed to column colsP when no later block adds to its sums; after the second pass
        // csrX's and csrY's rows finished.
        std::vector<double> out;
    } internal;

    // Packs the system's dense rows (storage kept when the sizes repeat); inactive unless
    // csrP, csrX and csrY are all dense. width 0 picks the widest the processor runs.
    void pack(const Sys& sys, std::int32_t width = 0);
    // Sums the state and input blocks of every row from z and finishes csrP into p. A group may
    // hold rows of csrP and of csrX: each pass computes every lane of its groups, and only the
    // lanes of its own rows are taken.
    void before(const double* z, double* p) {
        internal.first(*this, z);
        copyPairs(p, internal.out.data(), std::size_t(rowsP));
    }
    // Finishes csrX and csrY from the whole of z: writes csrY's rows into y and returns csrX's,
    // valid until the next pass.
    const double* after(const double* z, double* y) {
        internal.second(*this, z);
        const double* o = internal.out.data() + rowsP;
        copyPairs(y, o + rowsX, std::size_t(rowsY));
        return o;
    }
};

} // namespace dk
