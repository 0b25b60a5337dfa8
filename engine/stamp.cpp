#include "engine/stamp.h"

#include "engine/invert.h"

namespace dk {
namespace {

// Adds v to G at the rows and columns of nodes r and c; a term on ground is left out.
void add(Mat& G, std::int32_t r, std::int32_t c, double v) {
    if (r == 0 || c == 0) return;
    double& e = G.data[std::size_t(r - 1) * std::size_t(G.cols) + std::size_t(c - 1)];
    e = e + v;
}

void sub(Mat& G, std::int32_t r, std::int32_t c, double v) {
    if (r == 0 || c == 0) return;
    double& e = G.data[std::size_t(r - 1) * std::size_t(G.cols) + std::size_t(c - 1)];
    e = e - v;
}

// Conductance g between a and b.
void stampConductance(Mat& G, std::int32_t a, std::int32_t b, double g) {
    add(G, a, a, g);
    add(G, b, b, g);
    sub(G, a, b, g);
    sub(G, b, a, g);
}

} // namespace

void compileCountsInto(const Net& net, double fs, Sys& sys,
                       std::vector<std::pair<std::int32_t, std::int32_t>>& ports,
                       std::vector<double>& work) {
    // clear would release the inductor companions: they are held aside and rewritten in place.
    std::vector<Mat> companions = std::move(sys.indY);
    sys.clear();
    sys.indY = std::move(companions);
    sys.indY.resize(net.ind.size());
    sys.Nn = std::int32_t(net.port.size());
    sys.No = std::int32_t(net.out.size());
    sys.Nc = std::int32_t(net.cap.size());
    sys.T = 1.0 / fs;
    for (const Net::Src& s : net.src)
        if (s.input + 1 > sys.Nu) sys.Nu = s.input + 1;
    for (const Net::Isrc& s : net.isrc)
        if (s.input + 1 > sys.Nu) sys.Nu = s.input + 1;
    ports.clear();
    for (const Net::R2& c : net.cap) ports.emplace_back(c.a, c.b);
    for (const Net::Ind& g : net.ind) {
        sys.indStart.push_back(std::int32_t(ports.size()));
        for (const auto& p : g.ports) ports.push_back(p);
    }
    sys.Nx = std::int32_t(ports.size());
    // Trapezoidal companion of a capacitor: 2C/T beside its history current.
    sys.capG.resize(std::size_t(sys.Nc));
    for (std::size_t j = 0; j < net.cap.size(); ++j) {
        const Net::R2& c = net.cap[j];
        sys.capG[j] = (c.v + c.v) / sys.T;
    }
    // Companion of a coupled group: Y = (T/2) L^-1. A group whose inductance matrix cannot be
    // inverted is treated as open: it keeps its states but conducts nothing.
    for (std::size_t h = 0; h < net.ind.size(); ++h) {
        Mat& Y = sys.indY[h];
        Y = net.ind[h].L;
        if (!invert(Y, work)) Y.data.assign(Y.data.size(), 0.0);
        const double half = sys.T * 0.5;
        for (double& y : Y.data) y = y * half;
    }
}

void stampNodal(const Net& net, const Sys& sys, Mat& G) {
    const std::int32_t n = net.nodeCount;
    G.rows = n;
    G.cols = n;
    G.data.assign(std::size_t(n) * std::size_t(n), 0.0);
    for (const Net::R2& r : net.res) stampConductance(G, r.a, r.b, 1.0 / r.v);
    // A source is a conductance 1/R to ground beside its input current.
    for (const Net::Src& s : net.src) add(G, s.node, s.node, 1.0 / s.R);
    // Current g (v_c - v_d) from a to b.
    for (const Net::VC& v : net.vc) {
        add(G, v.a, v.c, v.g);
        sub(G, v.a, v.d, v.g);
        sub(G, v.b, v.c, v.g);
        add(G, v.b, v.d, v.g);
    }
    for (std::size_t j = 0; j < net.cap.size(); ++j)
        stampConductance(G, net.cap[j].a, net.cap[j].b, sys.capG[j]);
    for (std::size_t h = 0; h < net.ind.size(); ++h) {
        const Net::Ind& g = net.ind[h];
        const Mat& Y = sys.indY[h];
        const std::size_t k = std::size_t(Y.rows);
        for (std::size_t i = 0; i < k; ++i) {
            const auto [ai, bi] = g.ports[i];
            for (std::size_t j = 0; j < k; ++j) {
                const auto [aj, bj] = g.ports[j];
                const double y = Y.data[i * k + j];
                add(G, ai, aj, y);
                sub(G, ai, bj, y);
                sub(G, bi, aj, y);
                add(G, bi, bj, y);
            }
        }
    }
    // A node with nothing on its diagonal would make G singular.
    for (std::size_t k = 0; k < std::size_t(n); ++k) {
        double& d = G.data[k * std::size_t(n) + k];
        if (d == 0.0) d = 1e-12;
    }
}

void compileHeadInto(const Net& net, double fs, Sys& sys,
                     std::vector<std::pair<std::int32_t, std::int32_t>>& ports, Mat& G,
                     std::vector<double>& work) {
    compileCountsInto(net, fs, sys, ports, work);
    stampNodal(net, sys, G);
}

void compileHead(const Net& net, double fs, Sys& sys,
                 std::vector<std::pair<std::int32_t, std::int32_t>>& ports, Mat& G) {
    std::vector<double> work;
    compileHeadInto(net, fs, sys, ports, G, work);
}

} // namespace dk
