#include "engine/ac.h"

#include <cmath>

namespace dk {
namespace {

using C = std::complex<double>;

// Dense complex n x n matrix over the non-ground nodes.
struct CMat {
    std::size_t n = 0;
    std::vector<C> e;
    explicit CMat(std::size_t size) : n(size), e(size * size) {}
    C& at(std::size_t r, std::size_t c) { return e[r * n + c]; }
};

// The entry at the nodes (r, c), or null where either is ground: a term on ground is left out.
C* cell(CMat& Y, std::int32_t r, std::int32_t c) {
    if (r == 0 || c == 0) return nullptr;
    return &Y.at(std::size_t(r - 1), std::size_t(c - 1));
}

void add(CMat& Y, std::int32_t r, std::int32_t c, C v) {
    if (C* e = cell(Y, r, c)) *e = *e + v;
}

void sub(CMat& Y, std::int32_t r, std::int32_t c, C v) {
    if (C* e = cell(Y, r, c)) *e = *e - v;
}

// Which part of an entry a real term goes to: conductance or susceptance.
enum class Part { re, im };

void addPart(CMat& Y, std::int32_t r, std::int32_t c, Part p, double v) {
    C* e = cell(Y, r, c);
    if (!e) return;
    if (p == Part::re)
        e->real(e->real() + v);
    else
        e->imag(e->imag() + v);
}

void subPart(CMat& Y, std::int32_t r, std::int32_t c, Part p, double v) {
    C* e = cell(Y, r, c);
    if (!e) return;
    if (p == Part::re)
        e->real(e->real() - v);
    else
        e->imag(e->imag() - v);
}

// A two-terminal admittance v between a and b.
void stampPair(CMat& Y, std::int32_t a, std::int32_t b, Part p, double v) {
    addPart(Y, a, a, p, v);
    addPart(Y, b, b, p, v);
    subPart(Y, a, b, p, v);
    subPart(Y, b, a, p, v);
}

// Real admittance g across (a, b) against the voltage across (c, d).
void stampRe(CMat& Y, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, double g) {
    addPart(Y, a, c, Part::re, g);
    subPart(Y, a, d, Part::re, g);
    subPart(Y, b, c, Part::re, g);
    addPart(Y, b, d, Part::re, g);
}

// The row at or below c with the largest magnitude in column c; the first of equals.
std::size_t pivotRow(CMat& M, std::size_t c) {
    std::size_t p = c;
    double best = std::abs(M.at(c, c));
    for (std::size_t i = c + 1; i < M.n; ++i) {
        const double mag = std::abs(M.at(i, c));
        if (mag > best) {
            best = mag;
            p = i;
        }
    }
    return p;
}

// (jwL)^-1 by Gauss-Jordan without a pivot threshold.
CMat inductorAdmittance(const Mat& L, double w) {
    const std::size_t k = std::size_t(L.rows);
    CMat Z(k), A(k);
    for (std::size_t i = 0; i < k; ++i) {
        for (std::size_t j = 0; j < k; ++j) Z.at(i, j) = C(0.0, w * L.data[i * k + j]);
        A.at(i, i) = C(1.0, 0.0);
    }
    for (std::size_t c = 0; c < k; ++c) {
        const std::size_t p = pivotRow(Z, c);
        if (p != c) {
            for (std::size_t j = 0; j < k; ++j) {
                std::swap(Z.at(p, j), Z.at(c, j));
                std::swap(A.at(p, j), A.at(c, j));
            }
        }
        const C h = 1.0 / Z.at(c, c);
        for (std::size_t j = 0; j < k; ++j) {
            Z.at(c, j) = Z.at(c, j) * h;
            A.at(c, j) = A.at(c, j) * h;
        }
        for (std::size_t r = 0; r < k; ++r) {
            if (r == c) continue;
            const C f = Z.at(r, c);
            for (std::size_t j = 0; j < k; ++j) {
                Z.at(r, j) = Z.at(r, j) - f * Z.at(c, j);
                A.at(r, j) = A.at(r, j) - f * A.at(c, j);
            }
        }
    }
    return A;
}

} // namespace

std::complex<double> acResponse(const Net& net, const std::vector<std::vector<double>>& devG,
                                const std::vector<std::pair<std::int32_t, std::int32_t>>& devPorts,
                                double f, std::int32_t input, std::int32_t outP,
                                std::int32_t outN) {
    const std::size_t n = std::size_t(net.nodeCount);
    CMat Y(n);
    std::vector<C> rhs(n);
    const double w = 6.283185307179586 * f;

    for (const Net::R2& r : net.res) stampPair(Y, r.a, r.b, Part::re, 1.0 / r.v);
    for (const Net::R2& c : net.cap) stampPair(Y, c.a, c.b, Part::im, w * c.v);

    // A driven source is a unit voltage behind R; the others are just R to ground.
    for (const Net::Src& s : net.src) {
        if (s.node == 0) continue;
        const double g = 1.0 / s.R;
        addPart(Y, s.node, s.node, Part::re, g);
        if (s.input == input) {
            C& e = rhs[std::size_t(s.node - 1)];
            e.real(e.real() + g);
        }
    }

    for (const Net::VC& v : net.vc) stampRe(Y, v.a, v.b, v.c, v.d, v.g);

    for (const Net::Ind& g : net.ind) {
        CMat Yl = inductorAdmittance(g.L, w);
        for (std::size_t i = 0; i < Yl.n; ++i) {
            const auto [ai, bi] = g.ports[i];
            for (std::size_t j = 0; j < Yl.n; ++j) {
                const auto [cj, dj] = g.ports[j];
                const C y = Yl.at(i, j);
                add(Y, ai, cj, y);
                sub(Y, ai, dj, y);
                sub(Y, bi, cj, y);
                add(Y, bi, dj, y);
            }
        }
    }

    // Linearised devices: conductance G from port c's voltage to port r's current.
    for (std::size_t d = 0; d < devPorts.size(); ++d) {
        const auto [first, m] = devPorts[d];
        if (m <= 0) continue;
        const std::vector<double>& G = devG[d];
        for (std::int32_t r = 0; r < m; ++r) {
            const Net::Port& pr = net.port[std::size_t(first + r)];
            for (std::int32_t c = 0; c < m; ++c) {
                const double g = G[std::size_t(r) * std::size_t(m) + std::size_t(c)];
                if (g == 0.0) continue;
                const Net::Port& pc = net.port[std::size_t(first + c)];
                stampRe(Y, pr.a, pr.b, pc.a, pc.b, g);
            }
        }
    }

    // A node that nothing reaches at this frequency would leave Y singular.
    for (std::size_t k = 0; k < n; ++k)
        if (Y.at(k, k).real() == 0.0 && Y.at(k, k).imag() == 0.0) Y.at(k, k) = C(1e-12, 0.0);

    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t p = pivotRow(Y, k);
        if (p != k) {
            for (std::size_t j = 0; j < n; ++j) std::swap(Y.at(p, j), Y.at(k, j));
            std::swap(rhs[p], rhs[k]);
        }
        const C inv = 1.0 / Y.at(k, k);
        if (k + 1 == n) break;
        for (std::size_t i = k + 1; i < n; ++i) {
            const C m = inv * Y.at(i, k);
            if (m.real() == 0.0 && m.imag() == 0.0) continue;
            for (std::size_t j = k; j < n; ++j) Y.at(i, j) = Y.at(i, j) - m * Y.at(k, j);
            rhs[i] = rhs[i] - m * rhs[k];
        }
    }

    std::vector<C> x(n);
    for (std::size_t i = n; i-- > 0;) {
        C s = rhs[i];
        for (std::size_t j = i + 1; j < n; ++j) s = s - Y.at(i, j) * x[j];
        x[i] = s / Y.at(i, i);
    }

    const C vp = outP != 0 ? x[std::size_t(outP - 1)] : C(0.0, 0.0);
    const C vn = outN != 0 ? x[std::size_t(outN - 1)] : C(0.0, 0.0);
    return vp - vn;
}

} // namespace dk
