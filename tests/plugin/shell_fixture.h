// One plug-in instance made through the shell's own factory, driven with the host library.
#pragma once

#include "host/hostlib.h"
#include "plugin/plugin.h"
#include "tests/common/counting_host.h"

#include <gtest/gtest.h>
#include <string>

// Owns one instance made through FACTORY and the counting host it talks to. p is the Plugin behind
// it, and it stays null if creation fails. Tests reach into p to read or set state directly.
struct Shell {
    // Declared before in, so it is constructed first and still exists when the destructor body
    // destroys the instance.
    zvtest::CountingHost host;
    zh::Instance in;
    Plugin* p = nullptr;

    Shell() {
        zh::Module m;
        m.factory = &FACTORY;
        std::string err;
        if (zh::create(in, m, host, "", err)) p = plugin_of(in.plugin);
        EXPECT_NE(p, nullptr) << err;
    }
    ~Shell() { zh::destroy(in); }
    // A copy would call zh::destroy on the same instance a second time.
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Reads the stored value directly, bypassing the params extension; needs p non-null.
    double value(clap_id id) const { return p->params[id].load(); }

    std::string text(clap_id id, double v) const {
        // Zeroed so a failing call yields an empty string.
        char buf[256] = {};
        EXPECT_TRUE(in.params->value_to_text(in.plugin, id, v, buf, sizeof buf));
        return buf;
    }

    double parse(clap_id id, const char* t) const {
        // A sentinel that shows when a failed parse leaves v unwritten.
        double v = -12345;
        EXPECT_TRUE(in.params->text_to_value(in.plugin, id, t, &v));
        return v;
    }
};
