#include "engine/rows.h"

#include "engine/lanes.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace dk {
namespace {

template <int W> const typename LanesOf<W>::type& lanesAt(const double* p) {
    return *reinterpret_cast<const typename LanesOf<W>::type*>(p);
}

// a in every lane of v (through a reference: a vector return would change the ABI).
template <int W> [[gnu::always_inline]] inline void splat(typename RegOf<W>::type& v, double a) {
    for (std::size_t l = 0; l < std::size_t(W); ++l) v[l] = a;
}

// Partial sums s0 to s3 of every group over the blocks of four columns below `shared`. While
// later blocks add to them they are kept, and only the groups holding csrP's rows go on: the
// four sums joined as (s0 + s2) + (s1 + s3), then columns `shared` to colsP - 1 one at a time,
// into their lanes of out. Otherwise every group goes on so, which is also where csrX's and
// csrY's rows are at column colsP.
template <int W> [[gnu::always_inline]] inline void firstPass(RowPack& pk, const double* z) {
    using V = typename RegOf<W>::type;
    using M = typename LanesOf<W>::type;
    static_assert(sizeof(V) == 8 * W);
    // Locals: the kernel's stores may alias the pack's own fields.
    const double* const val = pk.val.data();
    double* const sums = pk.internal.sums.data();
    double* const out = pk.internal.out.data();
    const std::int32_t groups = pk.groups, groupsP = pk.groupsP, cols = pk.cols;
    const std::int32_t shared = pk.shared, colsP = pk.colsP;
    const bool keep = pk.blocks > shared;
    for (std::int32_t g = 0; g < groups; ++g) {
        const double* d = val + std::size_t(g) * std::size_t(cols) * W;
        V s0 = {}, s1 = {}, s2 = {}, s3 = {};
        for (std::int32_t k = 0; k < shared; k += 4) {
            s0 = s0 + z[k] * lanesAt<W>(d + std::size_t(k) * W);
            s1 = s1 + z[k + 1] * lanesAt<W>(d + std::size_t(k + 1) * W);
            s2 = s2 + z[k + 2] * lanesAt<W>(d + std::size_t(k + 2) * W);
            s3 = s3 + z[k + 3] * lanesAt<W>(d + std::size_t(k + 3) * W);
        }
        if (keep) {
            M* s = reinterpret_cast<M*>(sums + std::size_t(g) * 4 * W);
            s[0] = s0;
            s[1] = s1;
            s[2] = s2;
            s[3] = s3;
            if (g >= groupsP) continue;
        }
        V acc = (s0 + s2) + (s1 + s3);
        for (std::int32_t k = shared; k < colsP; ++k)
            acc = acc + z[k] * lanesAt<W>(d + std::size_t(k) * W);
        *reinterpret_cast<M*>(out + std::size_t(g) * W) = acc;
    }
}

// The groups holding csrX's and csrY's rows, into their lanes of out: from the kept partial sums
// the blocks from `shared` to `blocks`, the four sums joined as (s0 + s2) + (s1 + s3), then
// columns `blocks` to cols - 1 one at a time; or, when the first pass went on, columns colsP
// to cols - 1 from where it stopped.
template <int W> [[gnu::always_inline]] inline void secondPass(RowPack& pk, const double* z) {
    using V = typename RegOf<W>::type;
    using M = typename LanesOf<W>::type;
    static_assert(sizeof(V) == 8 * W);
    const double* const val = pk.val.data();
    const double* const sums = pk.internal.sums.data();
    double* const out = pk.internal.out.data();
    const std::int32_t groups = pk.groups, cols = pk.cols, shared = pk.shared;
    const std::int32_t blocks = pk.blocks;
    const bool kept = blocks > shared;
    const std::int32_t from = kept ? blocks : pk.colsP;
    for (std::int32_t g = pk.rowsP / W; g < groups; ++g) {
        const double* d = val + std::size_t(g) * std::size_t(cols) * W;
        V acc;
        if (kept) {
            const double* s = sums + std::size_t(g) * 4 * W;
            V s0 = lanesAt<W>(s), s1 = lanesAt<W>(s + W), s2 = lanesAt<W>(s + 2 * W),
              s3 = lanesAt<W>(s + 3 * W);
            for (std::int32_t k = shared; k < blocks; k += 4) {
                s0 = s0 + z[k] * lanesAt<W>(d + std::size_t(k) * W);
                s1 = s1 + z[k + 1] * lanesAt<W>(d + std::size_t(k + 1) * W);
                s2 = s2 + z[k + 2] * lanesAt<W>(d + std::size_t(k + 2) * W);
                s3 = s3 + z[k + 3] * lanesAt<W>(d + std::size_t(k + 3) * W);
            }
            acc = (s0 + s2) + (s1 + s3);
        } else {
            acc = lanesAt<W>(out + std::size_t(g) * W);
        }
        for (std::int32_t k = from; k < cols; ++k)
            acc = acc + z[k] * lanesAt<W>(d + std::size_t(k) * W);
        *reinterpret_cast<M*>(out + std::size_t(g) * W) = acc;
    }
}

// The common layout, where cols / 4 == colsP / 4 (csrP's columns end in the block of four that
// holds the last column: a few device ports): no partial sums are kept, tail1 = colsP - shared
// columns follow the blocks in the first pass and tail2 = cols - colsP in the second, tail1 +
// tail2 below four. N groups at a time share each broadcast of z, every group keeping its own
// four sums in their order.
template <int W, int N, int Tail1>
[[gnu::always_inline]] inline void firstGroups(const double* d, std::size_t stride,
                                               std::int32_t shared, const double* z, double* out) {
    using V = typename RegOf<W>::type;
    using M = typename LanesOf<W>::type;
    V s[N][4] = {};
    for (std::int32_t k = 0; k < shared; k += 4) {
        V z0, z1, z2, z3;
        splat<W>(z0, z[k]);
        splat<W>(z1, z[k + 1]);
        splat<W>(z2, z[k + 2]);
        splat<W>(z3, z[k + 3]);
        const double* c = d + std::size_t(k) * W;
#pragma GCC unroll 4
        for (int n = 0; n < N; ++n) {
            const double* e = c + std::size_t(n) * stride;
            s[n][0] = s[n][0] + z0 * lanesAt<W>(e);
            s[n][1] = s[n][1] + z1 * lanesAt<W>(e + W);
            s[n][2] = s[n][2] + z2 * lanesAt<W>(e + 2 * W);
            s[n][3] = s[n][3] + z3 * lanesAt<W>(e + 3 * W);
        }
    }
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) {
        V acc = (s[n][0] + s[n][2]) + (s[n][1] + s[n][3]);
        const double* e = d + std::size_t(n) * stride + std::size_t(shared) * W;
        for (int t = 0; t < Tail1; ++t) acc = acc + z[shared + t] * lanesAt<W>(e + t * W);
        *reinterpret_cast<M*>(out + n * W) = acc;
    }
}

template <int W, int Tail1>
[[gnu::always_inline]] inline void firstFixed(RowPack& pk, const double* z) {
    // Groups per broadcast: as many as the vector registers hold with their four sums each.
    constexpr int N = W == 8 ? 4 : 3;
    const double* const val = pk.val.data();
    double* const out = pk.internal.out.data();
    const std::int32_t groups = pk.groups, shared = pk.shared;
    const std::size_t stride = std::size_t(pk.cols) * W;
    std::int32_t g = 0;
    for (; g + N <= groups; g += N)
        firstGroups<W, N, Tail1>(val + g * stride, stride, shared, z, out + g * W);
    const double* d = val + g * stride;
    double* o = out + g * W;
    if constexpr (N == 4)
        if (groups - g == 3) firstGroups<W, 3, Tail1>(d, stride, shared, z, o);
    if (groups - g == 2) firstGroups<W, 2, Tail1>(d, stride, shared, z, o);
    if (groups - g == 1) firstGroups<W, 1, Tail1>(d, stride, shared, z, o);
}

template <int W, int Tail2>
[[gnu::always_inline]] inline void secondFixed(RowPack& pk, const double* z) {
    using V = typename RegOf<W>::type;
    using M = typename LanesOf<W>::type;
    const std::int32_t colsP = pk.colsP, groups = pk.groups;
    V zt[Tail2 > 0 ? Tail2 : 1];
    for (int t = 0; t < Tail2; ++t) splat<W>(zt[t], z[colsP + t]);
    const std::size_t stride = std::size_t(pk.cols) * W;
    const double* d = pk.val.data() + std::size_t(colsP) * W;
    double* const out = pk.internal.out.data();
    for (std::int32_t g = pk.rowsP / W; g < groups; ++g) {
        V acc = lanesAt<W>(out + std::size_t(g) * W);
        const double* e = d + g * stride;
        for (int t = 0; t < Tail2; ++t) acc = acc + zt[t] * lanesAt<W>(e + t * W);
        *reinterpret_cast<M*>(out + std::size_t(g) * W) = acc;
    }
}

// The passes, each for any width W: the fixed forms by their tail, and the general ones for the
// layout that keeps partial sums.
template <int T> struct FirstFixed {
    template <int W> [[gnu::always_inline]] static void run(RowPack& pk, const double* z) {
        firstFixed<W, T>(pk, z);
    }
};
template <int T> struct SecondFixed {
    template <int W> [[gnu::always_inline]] static void run(RowPack& pk, const double* z) {
        secondFixed<W, T>(pk, z);
    }
};
struct FirstKept {
    template <int W> [[gnu::always_inline]] static void run(RowPack& pk, const double* z) {
        firstPass<W>(pk, z);
    }
};
struct SecondKept {
    template <int W> [[gnu::always_inline]] static void run(RowPack& pk, const double* z) {
        secondPass<W>(pk, z);
    }
};

// A pass compiled for the instructions of its width.
template <class Pass> void at2(RowPack& pk, const double* z) {
    Pass::template run<2>(pk, z);
}
template <class Pass> DK_AVX2 void at4(RowPack& pk, const double* z) {
    Pass::template run<4>(pk, z);
}
template <class Pass> DK_AVX512F void at8(RowPack& pk, const double* z) {
    Pass::template run<8>(pk, z);
}

template <class Pass> RowPack::PassFn at(std::int32_t width) {
    return formFor<RowPack::PassFn>(width, at2<Pass>, at4<Pass>, at8<Pass>);
}

// The two passes for the pack's width and layout.
void choosePasses(RowPack& pk) {
    RowPack::Internal& in = pk.internal;
    const std::int32_t w = pk.width;
    const RowPack::PassFn first[] = {at<FirstFixed<0>>(w), at<FirstFixed<1>>(w),
                                     at<FirstFixed<2>>(w), at<FirstFixed<3>>(w)};
    const RowPack::PassFn second[] = {at<SecondFixed<0>>(w), at<SecondFixed<1>>(w),
                                      at<SecondFixed<2>>(w), at<SecondFixed<3>>(w)};
    // The fixed forms by their tails. With no blocks kept (blocks == shared) cols and colsP lie
    // in one block of four, which puts both tails in 0..3, the tables' range; the general
    // passes, which also serve that layout, take every other.
    const std::size_t tail1 = std::size_t(pk.colsP - pk.shared);
    const std::size_t tail2 = std::size_t(pk.cols - pk.colsP);
    if (pk.blocks > pk.shared || tail1 >= std::size(first) || tail2 >= std::size(second)) {
        in.first = at<FirstKept>(w);
        in.second = at<SecondKept>(w);
        return;
    }
    in.first = first[tail1];
    in.second = second[tail2];
}

// Writes the dense rows of m as rows first to first + rows - 1 of the pack.
void place(RowPack& pk, const Sys::Csr& m, std::int32_t first) {
    const std::int32_t rows = std::int32_t(m.rowPtr.size()) - 1;
    const std::size_t W = std::size_t(pk.width);
    const std::size_t stride = std::size_t(pk.cols) * W; // from one group to the next
    const std::size_t cols = std::size_t(m.ncols);
    // The lane and the group followed from row to row: a division per row costs more than the
    // row's copy.
    std::size_t lane = std::size_t(first) % W;
    double* group = pk.val.data() + std::size_t(first) / W * stride;
    const double* from = m.denseVal.data();
    for (std::int32_t r = 0; r < rows; ++r, from += cols) {
        double* d = group + lane;
        for (std::size_t c = 0; c < cols; ++c) d[c * W] = from[c];
        if (++lane == W) {
            lane = 0;
            group += stride;
        }
    }
}

} // namespace

void RowPack::pack(const Sys& sys, std::int32_t w) {
    active = sys.csrP.dense && sys.csrX.dense && sys.csrY.dense;
    if (!active) return;
    const std::int32_t was[] = {width, cols, colsP, rowsP, rowsP + rowsX + rowsY};
    // Any width but 4 and 8 packs two rows to a vector, as its passes read them.
    width = formFor<std::int32_t>(w > 0 ? w : widestLanes(), 2, 4, 8);
    rowsP = std::int32_t(sys.csrP.rowPtr.size()) - 1;
    rowsX = std::int32_t(sys.csrX.rowPtr.size()) - 1;
    rowsY = std::int32_t(sys.csrY.rowPtr.size()) - 1;
    colsP = sys.csrP.ncols;
    cols = sys.csrX.ncols; // csrY's too: both span [x, u, i]
    shared = colsP / 4 * 4;
    blocks = cols / 4 * 4;
    groupsP = (rowsP + width - 1) / width;
    groups = (rowsP + rowsX + rowsY + width - 1) / width;
    // Every entry that place leaves out (csrP's rows past colsP, the lanes past the last row) stays
    // zero from the last fill while the layout repeats.
    const std::int32_t is[] = {width, cols, colsP, rowsP, rowsP + rowsX + rowsY};
    const std::size_t size = std::size_t(groups) * std::size_t(cols) * std::size_t(width);
    if (!std::equal(is, is + 5, was) || val.size() != size) val.assign(size, 0.0);
    const std::size_t kept = blocks > shared ? std::size_t(groups) * 4 * std::size_t(width) : 0;
    internal.sums.assign(kept, 0.0);
    internal.out.assign(std::size_t(groups) * std::size_t(width), 0.0);
    place(*this, sys.csrP, 0);
    place(*this, sys.csrX, rowsP);
    place(*this, sys.csrY, rowsP + rowsX);
    choosePasses(*this);
}

} // namespace dk
