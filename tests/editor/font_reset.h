#pragma once
// Cairo's toy text keeps fontconfig caches for the life of the process; free
// them after the last test so the leak checker sees only our own allocations.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace fontreset {

struct Reset : ::testing::Environment {
    void TearDown() override {
        cairo_debug_reset_static_data();
        FcFini();
    }
};

inline ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new Reset);

} // namespace fontreset
