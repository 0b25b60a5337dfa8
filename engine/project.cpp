#include "engine/project.h"

namespace dk {
namespace {

using Pair = std::pair<std::int32_t, std::int32_t>;

void zeros(Mat& m, std::int32_t rows, std::int32_t cols) {
    m.rows = rows;
    m.cols = cols;
    m.data.assign(std::size_t(rows) * std::size_t(cols), 0.0);
}

// The node pair of a block row or column.
Pair pairOf(const Pair& p) {
    return p;
}
Pair pairOf(const Net::Port& p) {
    return {p.a, p.b};
}
Pair pairOf(const Net::Out& o) {
    return {o.p, o.n};
}

// Reads the inverse by node numbers (both 1 or more).
struct Inverse {
    const Mat& Z;
    double operator()(std::int32_t x, std::int32_t y) const {
        return Z.data[std::size_t(x - 1) * std::size_t(Z.cols) + std::size_t(y - 1)];
    }
};

// Partial sums s(x) of a port column (c, d): minus the response at x to a unit current
// flowing from c to d through the port.
void portColumn(const Inverse& Z, std::int32_t n, Pair p, std::vector<double>& s) {
    // The tests of the port's nodes taken out of the loop: every sum is still
    // (+0 - Z(x, c)) + Z(x, d) without the terms on ground.
    const double* z = Z.Z.data.data();
    const std::size_t stride = std::size_t(Z.Z.cols);
    const std::size_t c = std::size_t(p.first) - 1, d = std::size_t(p.second) - 1;
    double* out = s.data() + 1;
    const std::size_t rows = std::size_t(n);
    if (p.first != 0 && p.second != 0) {
        for (std::size_t x = 0; x < rows; ++x)
            out[x] = (+0.0 - z[x * stride + c]) + z[x * stride + d];
    } else if (p.first != 0) {
        for (std::size_t x = 0; x < rows; ++x) out[x] = +0.0 - z[x * stride + c];
    } else if (p.second != 0) {
        for (std::size_t x = 0; x < rows; ++x) out[x] = +0.0 + z[x * stride + d];
    } else {
        for (std::size_t x = 0; x < rows; ++x) out[x] = +0.0;
    }
}

// Partial sums s(x) of input column k: the response at x to the injections of input k.
void inputColumn(const Inverse& Z, const Net& net, std::int32_t n, std::int32_t k,
                 std::vector<double>& s) {
    for (std::int32_t x = 1; x <= n; ++x) {
        double v = +0.0;
        for (const Net::Src& src : net.src)
            if (src.input == k && src.node != 0) v = v + Z(x, src.node) / src.R;
        for (const Net::Isrc& is : net.isrc) {
            if (is.input != k) continue;
            if (is.from != 0) v = v - Z(x, is.from) * is.gain;
            if (is.to != 0) v = v + Z(x, is.to) * is.gain;
        }
        s[std::size_t(x)] = v;
    }
}

// Entry of row (a, b): v_a - v_b from the partial sums. s[0], ground's, is +0, so a term on
// ground changes no bit: +0 + +0 is +0, and x - +0 is x for every x.
inline double entry(const double* s, Pair row) {
    return (+0.0 + s[std::size_t(row.first)]) - s[std::size_t(row.second)];
}

// Fills column `col` of a block whose rows belong to `rows`. Inline: most columns of most
// blocks hold a few rows, for which a call costs more than their entries.
template <class Row>
[[gnu::always_inline]] inline void fillColumn(Mat& block, const std::vector<Row>& rows,
                                              std::size_t col, const std::vector<double>& s) {
    const std::size_t stride = std::size_t(block.cols);
    double* const out = block.data.data() + col;
    const double* const sums = s.data();
    for (std::size_t r = 0; r < rows.size(); ++r) out[r * stride] = entry(sums, pairOf(rows[r]));
}

} // namespace

void compileTailInto(const Net& net, Sys& sys, const std::vector<Pair>& ports, const Mat& Zinv,
                     std::vector<double>& s) {
    const std::int32_t n = net.nodeCount;
    const Inverse Z{Zinv};
    const std::vector<Net::Port>& devs = net.port;
    const std::vector<Net::Out>& outs = net.out;

    zeros(sys.Axx, sys.Nx, sys.Nx);
    zeros(sys.Axu, sys.Nx, sys.Nu);
    zeros(sys.Axn, sys.Nx, sys.Nn);
    zeros(sys.Anx, sys.Nn, sys.Nx);
    zeros(sys.Anu, sys.Nn, sys.Nu);
    zeros(sys.Ann, sys.Nn, sys.Nn);
    zeros(sys.Aox, sys.No, sys.Nx);
    zeros(sys.Aou, sys.No, sys.Nu);
    zeros(sys.Aon, sys.No, sys.Nn);

    // Each entry depends only on its row pair and its column's partial sums, so one pass per
    // column fills the state, device and output rows alike.
    s.assign(std::size_t(n) + 1, 0.0);
    for (std::size_t j = 0; j < ports.size(); ++j) {
        portColumn(Z, n, ports[j], s);
        fillColumn(sys.Axx, ports, j, s);
        fillColumn(sys.Anx, devs, j, s);
        fillColumn(sys.Aox, outs, j, s);
    }
    for (std::int32_t k = 0; k < sys.Nu; ++k) {
        inputColumn(Z, net, n, k, s);
        fillColumn(sys.Axu, ports, std::size_t(k), s);
        fillColumn(sys.Anu, devs, std::size_t(k), s);
        fillColumn(sys.Aou, outs, std::size_t(k), s);
    }
    for (std::size_t j = 0; j < devs.size(); ++j) {
        portColumn(Z, n, pairOf(devs[j]), s);
        fillColumn(sys.Axn, ports, j, s);
        fillColumn(sys.Ann, devs, j, s);
        fillColumn(sys.Aon, outs, j, s);
    }

    sys.finish();
    sys.ready = true;
}

void compileTail(const Net& net, Sys& sys, const std::vector<Pair>& ports, const Mat& Zinv) {
    std::vector<double> sums;
    compileTailInto(net, sys, ports, Zinv, sums);
}

} // namespace dk
