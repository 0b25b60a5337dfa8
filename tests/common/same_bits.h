// Bit-for-bit comparison of compiled systems and netlists: every count, flag and list, the
// doubles compared as bytes (so signed zeros and the bits of values that are not numbers
// count too).
#pragma once

#include "engine/net.h"
#include "engine/sys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace bits {

// Lists of numbers or of records without padding, compared as bytes.
template <class T> bool same(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

inline bool same(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Sources and current sources have padding between their fields.
template <class T, class F>
bool sameEach(const std::vector<T>& a, const std::vector<T>& b, F sameRecord) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!sameRecord(a[k], b[k])) return false;
    return true;
}

inline bool same(const dk::Mat& a, const dk::Mat& b) {
    return a.rows == b.rows && a.cols == b.cols && same(a.data, b.data);
}

inline bool same(const dk::Sys::Csr& a, const dk::Sys::Csr& b) {
    return same(a.rowPtr, b.rowPtr) && same(a.col, b.col) && same(a.val, b.val) &&
           a.ncols == b.ncols && a.dense == b.dense && same(a.denseVal, b.denseVal);
}

// The name of the first field in which two systems differ, or success.
inline ::testing::AssertionResult sameSys(const dk::Sys& a, const dk::Sys& b) {
    auto differ = [](const char* field) { return ::testing::AssertionFailure() << field; };
    if (a.Nx != b.Nx || a.Nn != b.Nn || a.Nu != b.Nu || a.No != b.No || a.Nc != b.Nc)
        return differ("counts");
    if (!same(a.T, b.T)) return differ("T");
    const std::pair<const char*, const dk::Mat dk::Sys::*> mats[] = {
        {"Axx", &dk::Sys::Axx},  {"Axu", &dk::Sys::Axu}, {"Axn", &dk::Sys::Axn},
        {"Anx", &dk::Sys::Anx},  {"Anu", &dk::Sys::Anu}, {"Ann", &dk::Sys::Ann},
        {"Aox", &dk::Sys::Aox},  {"Aou", &dk::Sys::Aou}, {"Aon", &dk::Sys::Aon},
        {"tAnn", &dk::Sys::tAnn}};
    for (const auto& [name, m] : mats)
        if (!same(a.*m, b.*m)) return differ(name);
    if (!same(a.capG, b.capG)) return differ("capG");
    if (a.indY.size() != b.indY.size()) return differ("indY");
    for (std::size_t k = 0; k < a.indY.size(); ++k)
        if (!same(a.indY[k], b.indY[k])) return differ("indY");
    if (!same(a.indStart, b.indStart)) return differ("indStart");
    const std::pair<const char*, const dk::Sys::Csr dk::Sys::*> csrs[] = {{"csrP", &dk::Sys::csrP},
                                                                          {"csrK", &dk::Sys::csrK},
                                                                          {"csrX", &dk::Sys::csrX},
                                                                          {"csrY", &dk::Sys::csrY}};
    for (const auto& [name, m] : csrs)
        if (!same(a.*m, b.*m)) return differ(name);
    if (a.ready != b.ready) return differ("ready");
    return ::testing::AssertionSuccess();
}

// The name of the first field in which two netlists differ, or success.
inline ::testing::AssertionResult sameNet(const dk::Net& a, const dk::Net& b) {
    auto differ = [](const char* field) { return ::testing::AssertionFailure() << field; };
    if (a.nodes != b.nodes) return differ("nodes");
    if (a.nodeCount != b.nodeCount) return differ("nodeCount");
    if (!same(a.res, b.res)) return differ("res");
    if (!same(a.cap, b.cap)) return differ("cap");
    if (a.ind.size() != b.ind.size()) return differ("ind");
    for (std::size_t k = 0; k < a.ind.size(); ++k)
        if (a.ind[k].ports != b.ind[k].ports || !same(a.ind[k].L, b.ind[k].L)) return differ("ind");
    if (!sameEach(a.src, b.src, [](const dk::Net::Src& x, const dk::Net::Src& y) {
            return x.node == y.node && same(x.R, y.R) && x.input == y.input;
        }))
        return differ("src");
    if (!same(a.port, b.port)) return differ("port");
    if (!same(a.out, b.out)) return differ("out");
    if (!same(a.vc, b.vc)) return differ("vc");
    if (!sameEach(a.isrc, b.isrc, [](const dk::Net::Isrc& x, const dk::Net::Isrc& y) {
            return x.from == y.from && x.to == y.to && x.input == y.input && same(x.gain, y.gain);
        }))
        return differ("isrc");
    return ::testing::AssertionSuccess();
}

} // namespace bits
