/*
 * Turns a compiled system into its run-time form. finish transposes Ann into tAnn and packs the
 * nine dense blocks into four compressed-row matrices, each row being the rows of its blocks laid
 * side by side at column offsets. fin then records each matrix's column count and may add a dense
 * copy, and apply multiplies a matrix by a vector in whichever form fin chose. clear zeroes the
 * counts and empties every block and matrix.
 */
#include "engine/sys.h"

#include <initializer_list>

namespace dk {
namespace {

// Writes the non-zero entries of row r of `m` from entry `at` on, its columns shifted by
// `offset`; returns the entry after the last one written.
std::size_t appendRow(Sys::Csr& csr, std::size_t at, const Mat& m, std::int32_t r,
                      std::int32_t offset) {
    // Row r begins at r * cols in the row-major data. build sized col and val for every entry
    // beforehand, so writing through raw pointers stays inside them.
    const double* row = m.data.data() + std::size_t(r) * std::size_t(m.cols);
    std::int32_t* col = csr.col.data();
    double* val = csr.val.data();
    for (std::int32_t c = 0; c < m.cols; ++c) {
        const double v = row[c];
        // Exact zeros are never stored; -0.0 compares equal to 0.0 and is skipped too.
        if (v == 0.0) continue;
        col[at] = offset + c;
        val[at] = v;
        ++at;
    }
    return at;
}

void empty(Sys::Csr& csr) {
    csr.rowPtr.clear();
    csr.col.clear();
    csr.val.clear();
    csr.ncols = 0;
    csr.dense = false;
    csr.denseVal.clear();
}

void empty(Mat& m) {
    m.rows = 0;
    m.cols = 0;
    m.data.clear();
}

// Rows 0 to rows - 1 over blocks placed side by side at the given column offsets. Room for
// every entry is reserved, so that a later system of the same shape fits whatever its zeros.
void build(Sys::Csr& csr, std::int32_t rows,
           std::initializer_list<std::pair<const Mat*, std::int32_t>> blocks) {
    empty(csr);
    // most is rows times the summed block widths. For example, 3 rows over blocks of 2 and 4
    // columns gives 18 slots, the count when no entry is zero.
    std::size_t most = 0;
    for (const auto& [m, offset] : blocks) most += std::size_t(m->cols);
    most *= std::size_t(rows);
    csr.col.resize(most);
    csr.val.resize(most);
    csr.rowPtr.reserve(std::size_t(rows) + 1);
    std::size_t at = 0;
    for (std::int32_t r = 0; r < rows; ++r) {
        // rowPtr[r] is the first entry of row r. The push after the loop makes rowPtr rows + 1
        // long, so row r spans rowPtr[r] up to rowPtr[r + 1].
        csr.rowPtr.push_back(std::int32_t(at));
        // Blocks are appended in list order, so a row's columns ascend when the offsets do, as
        // they do in finish.
        for (const auto& [m, offset] : blocks) at = appendRow(csr, at, *m, r, offset);
    }
    csr.rowPtr.push_back(std::int32_t(at));
    // Shrinking by resize keeps the capacity, so the room reserved for most entries stays for the
    // next build.
    csr.col.resize(at);
    csr.val.resize(at);
}

} // namespace

void Sys::Csr::fin(std::int32_t columns, bool allowDense) {
    ncols = columns;
    // An empty rowPtr gives rows = -1, which makes full false.
    const std::int32_t rows = std::int32_t(rowPtr.size()) - 1;
    const std::uint64_t nnz = val.size();
    // The test is done in 64 bits so the products cannot overflow. With 10 rows, 10 columns and 60
    // entries, 600 >= 600 and the dense form is chosen; with 59 entries it is not.
    const bool full =
        rows > 0 && ncols > 7 && 10 * nnz >= 6 * std::uint64_t(rows) * std::uint64_t(ncols);
    if (allowDense && full) {
        dense = true;
        // Entries that were never stored stay zero in the dense copy.
        denseVal.assign(std::size_t(rows) * std::size_t(ncols), 0.0);
        for (std::int32_t r = 0; r < rows; ++r)
            for (std::int32_t p = rowPtr[std::size_t(r)]; p < rowPtr[std::size_t(r) + 1]; ++p)
                denseVal[std::size_t(r) * std::size_t(ncols) + std::size_t(col[std::size_t(p)])] =
                    val[std::size_t(p)];
    } else {
        dense = false;
        denseVal.clear();
    }
}

void Sys::Csr::apply(const double* x, double* y) const {
    const std::int32_t rows = std::int32_t(rowPtr.size()) - 1;
    if (dense) {
        const std::size_t nc = std::size_t(ncols);
        // blocks is ncols rounded down to a multiple of 4. For 10 columns it is 8, and the loop
        // below adds the last 2.
        const std::size_t blocks = nc / 4 * 4;
        for (std::int32_t r = 0; r < rows; ++r) {
            const double* d = denseVal.data() + std::size_t(r) * nc;
            double s0 = +0.0, s1 = +0.0, s2 = +0.0, s3 = +0.0;
            for (std::size_t k = 0; k < blocks; k += 4) {
                s0 = s0 + x[k] * d[k];
                s1 = s1 + x[k + 1] * d[k + 1];
                s2 = s2 + x[k + 2] * d[k + 2];
                s3 = s3 + x[k + 3] * d[k + 3];
            }
            double acc = (s0 + s2) + (s1 + s3);
            for (std::size_t k = blocks; k < nc; ++k) acc = acc + x[k] * d[k];
            y[r] = acc;
        }
        return;
    }
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::int32_t begin = rowPtr[std::size_t(r)];
        const std::int32_t end = rowPtr[std::size_t(r) + 1];
        // pairsEnd drops an odd last entry. For 5 entries it is begin + 4, and one entry is left
        // over.
        const std::int32_t pairsEnd = begin + (end - begin) / 2 * 2;
        double s1 = +0.0, s2 = +0.0;
        for (std::int32_t p = begin; p < pairsEnd; p += 2) {
            s1 = s1 + x[col[std::size_t(p)]] * val[std::size_t(p)];
            s2 = s2 + x[col[std::size_t(p) + 1]] * val[std::size_t(p) + 1];
        }
        if (pairsEnd < end) {
            const double last = x[col[std::size_t(pairsEnd)]] * val[std::size_t(pairsEnd)];
            y[r] = (last + s1) + s2;
        } else {
            y[r] = s1 + s2;
        }
    }
}

void Sys::finish() {
    // Entry (i, j) of Ann becomes entry (j, i) of tAnn.
    tAnn.rows = Ann.cols;
    tAnn.cols = Ann.rows;
    tAnn.data.assign(Ann.data.size(), 0.0);
    for (std::int32_t i = 0; i < Ann.rows; ++i)
        for (std::int32_t j = 0; j < Ann.cols; ++j)
            tAnn.data[std::size_t(j) * std::size_t(tAnn.cols) + std::size_t(i)] =
                Ann.data[std::size_t(i) * std::size_t(Ann.cols) + std::size_t(j)];

    // The u columns follow the x columns at offset Nx. In csrX and csrY the device-port columns
    // follow at Nx + Nu.
    build(csrP, Nn, {{&Anx, 0}, {&Anu, Nx}});
    build(csrK, Nn, {{&Ann, 0}});
    build(csrX, Nx, {{&Axx, 0}, {&Axu, Nx}, {&Axn, Nx + Nu}});
    build(csrY, No, {{&Aox, 0}, {&Aou, Nx}, {&Aon, Nx + Nu}});

    // Every fin call here passes false, so finish leaves all four matrices in sparse form.
    csrP.fin(Nx + Nu, false);
    csrK.fin(Nn, false);
    csrX.fin(Nx + Nu + Nn, false);
    csrY.fin(Nx + Nu + Nn, false);
}

void Sys::clear() {
    Nx = Nn = Nu = No = Nc = 0;
    T = 0.0;
    for (Mat* m : {&Axx, &Axu, &Axn, &Anx, &Anu, &Ann, &Aox, &Aou, &Aon, &tAnn}) empty(*m);
    capG.clear();
    // Unlike the other lists, indY loses its matrices and their storage; compileCountsInto moves
    // them aside around clear to keep them.
    indY.clear();
    indStart.clear();
    for (Csr* m : {&csrP, &csrK, &csrX, &csrY}) empty(*m);
    ready = false;
}

} // namespace dk
