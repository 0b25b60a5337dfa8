#include "engine/rows.h"

#include <cstddef>

namespace dk {
namespace {

// A group of W lanes, read and written in place in arrays of double at any double's alignment.
// The size must not depend on a template parameter, which GCC drops.
typedef double Lanes2 __attribute__((vector_size(16), aligned(8), may_alias));
typedef double Lanes4 __attribute__((vector_size(32), aligned(8), may_alias));
typedef double Lanes8 __attribute__((vector_size(64), aligned(8), may_alias));
template <int W> struct LanesOf;
template <> struct LanesOf<2> { using type = Lanes2; };
template <> struct LanesOf<4> { using type = Lanes4; };
template <> struct LanesOf<8> { using type = Lanes8; };

// Partial sums s0 to s3 of every group over the blocks of four columns below `shared`; the
// first groupsP groups, which hold csrP's rows, are also finished into their lanes of out: the
// four sums joined as (s0 + s2) + (s1 + s3), then columns `shared` to colsP - 1 one at a time.
template <int W>
[[gnu::always_inline]] inline void
partialBody(const double* val, std::int32_t groups, std::int32_t groupsP, std::int32_t cols,
            std::int32_t shared, std::int32_t colsP, const double* z, double* sums, double* out) {
    using V = typename LanesOf<W>::type;
    static_assert(sizeof(V) == 8 * W);
    auto at = [](const double* p) -> const V& { return *reinterpret_cast<const V*>(p); };
    for (std::int32_t g = 0; g < groups; ++g) {
        const double* d = val + std::size_t(g) * std::size_t(cols) * W;
        V s0 = {}, s1 = {}, s2 = {}, s3 = {};
        for (std::int32_t k = 0; k < shared; k += 4) {
            s0 = s0 + z[k] * at(d + std::size_t(k) * W);
            s1 = s1 + z[k + 1] * at(d + std::size_t(k + 1) * W);
            s2 = s2 + z[k + 2] * at(d + std::size_t(k + 2) * W);
            s3 = s3 + z[k + 3] * at(d + std::size_t(k + 3) * W);
        }
        V* s = reinterpret_cast<V*>(sums + std::size_t(g) * 4 * W);
        s[0] = s0;
        s[1] = s1;
        s[2] = s2;
        s[3] = s3;
        if (g >= groupsP) continue;
        V acc = (s0 + s2) + (s1 + s3);
        for (std::int32_t k = shared; k < colsP; ++k) acc = acc + z[k] * at(d + std::size_t(k) * W);
        *reinterpret_cast<V*>(out + std::size_t(g) * W) = acc;
    }
}

// Groups g0 to g1 - 1 from their partial sums, into their lanes of out: the blocks from `from` to
// `blocks`, the four sums joined as (s0 + s2) + (s1 + s3), then columns `blocks` to ncols - 1 one
// at a time.
template <int W>
[[gnu::always_inline]] inline void finishBody(const double* val, const double* sums,
                                              std::int32_t g0, std::int32_t g1, std::int32_t cols,
                                              std::int32_t from, std::int32_t blocks,
                                              std::int32_t ncols, const double* z, double* out) {
    using V = typename LanesOf<W>::type;
    static_assert(sizeof(V) == 8 * W);
    auto at = [](const double* p) -> const V& { return *reinterpret_cast<const V*>(p); };
    for (std::int32_t g = g0; g < g1; ++g) {
        const double* d = val + std::size_t(g) * std::size_t(cols) * W;
        const double* s = sums + std::size_t(g) * 4 * W;
        V s0 = at(s), s1 = at(s + W), s2 = at(s + 2 * W), s3 = at(s + 3 * W);
        for (std::int32_t k = from; k < blocks; k += 4) {
            s0 = s0 + z[k] * at(d + std::size_t(k) * W);
            s1 = s1 + z[k + 1] * at(d + std::size_t(k + 1) * W);
            s2 = s2 + z[k + 2] * at(d + std::size_t(k + 2) * W);
            s3 = s3 + z[k + 3] * at(d + std::size_t(k + 3) * W);
        }
        V acc = (s0 + s2) + (s1 + s3);
        for (std::int32_t k = blocks; k < ncols; ++k) acc = acc + z[k] * at(d + std::size_t(k) * W);
        *reinterpret_cast<V*>(out + std::size_t(g) * W) = acc;
    }
}

using PartialFn = void (*)(const double*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                           std::int32_t, const double*, double*, double*);
using FinishFn = void (*)(const double*, const double*, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t, const double*, double*);

void partial2(const double* val, std::int32_t groups, std::int32_t groupsP, std::int32_t cols,
              std::int32_t shared, std::int32_t colsP, const double* z, double* sums, double* out) {
    partialBody<2>(val, groups, groupsP, cols, shared, colsP, z, sums, out);
}
void finish2(const double* val, const double* sums, std::int32_t g0, std::int32_t g1,
             std::int32_t cols, std::int32_t from, std::int32_t blocks, std::int32_t ncols,
             const double* z, double* out) {
    finishBody<2>(val, sums, g0, g1, cols, from, blocks, ncols, z, out);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void partial4(const double* val, std::int32_t groups, std::int32_t groupsP,
                                      std::int32_t cols, std::int32_t shared, std::int32_t colsP,
                                      const double* z, double* sums, double* out) {
    partialBody<4>(val, groups, groupsP, cols, shared, colsP, z, sums, out);
}
[[gnu::target("avx2")]] void finish4(const double* val, const double* sums, std::int32_t g0,
                                     std::int32_t g1, std::int32_t cols, std::int32_t from,
                                     std::int32_t blocks, std::int32_t ncols, const double* z,
                                     double* out) {
    finishBody<4>(val, sums, g0, g1, cols, from, blocks, ncols, z, out);
}
[[gnu::target("avx512f")]] void partial8(const double* val, std::int32_t groups,
                                         std::int32_t groupsP, std::int32_t cols,
                                         std::int32_t shared, std::int32_t colsP, const double* z,
                                         double* sums, double* out) {
    partialBody<8>(val, groups, groupsP, cols, shared, colsP, z, sums, out);
}
[[gnu::target("avx512f")]] void finish8(const double* val, const double* sums, std::int32_t g0,
                                        std::int32_t g1, std::int32_t cols, std::int32_t from,
                                        std::int32_t blocks, std::int32_t ncols, const double* z,
                                        double* out) {
    finishBody<8>(val, sums, g0, g1, cols, from, blocks, ncols, z, out);
}
#endif

PartialFn partialFor(std::int32_t width) {
#if defined(__x86_64__)
    if (width == 8) return partial8;
    if (width == 4) return partial4;
#endif
    (void)width;
    return partial2;
}

FinishFn finishFor(std::int32_t width) {
#if defined(__x86_64__)
    if (width == 8) return finish8;
    if (width == 4) return finish4;
#endif
    (void)width;
    return finish2;
}

// Writes the dense rows of m as rows first to first + rows - 1 of the pack.
void place(RowPack& pk, const Sys::Csr& m, std::int32_t first) {
    const std::int32_t rows = std::int32_t(m.rowPtr.size()) - 1;
    const std::size_t W = std::size_t(pk.width);
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::size_t row = std::size_t(first + r);
        double* d = pk.val.data() + row / W * std::size_t(pk.cols) * W + row % W;
        for (std::int32_t c = 0; c < m.ncols; ++c)
            d[std::size_t(c) * W] =
                m.denseVal[std::size_t(r) * std::size_t(m.ncols) + std::size_t(c)];
    }
}

} // namespace

std::int32_t widestRows() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f")) return 8;
    if (__builtin_cpu_supports("avx2")) return 4;
#endif
    return 2;
}

void RowPack::pack(const Sys& sys, std::int32_t w) {
    active = sys.csrP.dense && sys.csrX.dense && sys.csrY.dense;
    if (!active) return;
    width = w > 0 ? w : widestRows();
    rowsP = std::int32_t(sys.csrP.rowPtr.size()) - 1;
    rowsX = std::int32_t(sys.csrX.rowPtr.size()) - 1;
    rowsY = std::int32_t(sys.csrY.rowPtr.size()) - 1;
    colsP = sys.csrP.ncols;
    cols = sys.csrX.ncols; // csrY's too: both span [x, u, i]
    shared = colsP / 4 * 4;
    groupsP = (rowsP + width - 1) / width;
    groups = (rowsP + rowsX + rowsY + width - 1) / width;
    val.assign(std::size_t(groups) * std::size_t(cols) * std::size_t(width), 0.0);
    sums.assign(std::size_t(groups) * 4 * std::size_t(width), 0.0);
    out.assign(std::size_t(groups) * std::size_t(width), 0.0);
    place(*this, sys.csrP, 0);
    place(*this, sys.csrX, rowsP);
    place(*this, sys.csrY, rowsP + rowsX);
}

// A group may hold rows of csrP and of csrX: each pass computes every lane of its groups, and
// only the lanes of its own rows are taken.
void RowPack::before(const double* z, double* p) {
    partialFor(width)(val.data(), groups, groupsP, cols, shared, colsP, z, sums.data(), out.data());
    for (std::int32_t r = 0; r < rowsP; ++r) p[r] = out[std::size_t(r)];
}

void RowPack::after(const double* z, double* xv, double* y) {
    finishFor(width)(val.data(), sums.data(), rowsP / width, groups, cols, shared, cols / 4 * 4,
                     cols, z, out.data());
    const double* o = out.data() + rowsP;
    for (std::int32_t r = 0; r < rowsX; ++r) xv[r] = o[r];
    for (std::int32_t r = 0; r < rowsY; ++r) y[r] = o[rowsX + r];
}

} // namespace dk
