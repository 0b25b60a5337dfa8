/*
 * Checks the audio-ports and port-configuration extensions of an instance made by Shell. Each
 * test, and each configuration case, builds a fresh Shell. All port info is read through the
 * helper, which prefills the struct with a byte pattern.
 */
#include "shell_fixture.h"

#include <cstring>

// Fills the struct with 0x77 bytes so any field the plug-in leaves unwritten shows up as that
// pattern rather than as a plausible zero. It only asks for index 0, and it still returns the
// struct when get fails, after recording the failure.
static clap_audio_port_info port(const Shell& s, bool input) {
    clap_audio_port_info info;
    std::memset(&info, 0x77, sizeof info);
    EXPECT_TRUE(s.in.ports->get(s.in.plugin, 0, input, &info));
    return info;
}

TEST(Ports, FreshInstanceIsStereoBothWays) {
    Shell s;
    for (bool input : {true, false}) {
        EXPECT_EQ(s.in.ports->count(s.in.plugin, input), 1u);
        clap_audio_port_info info = port(s, input);
        EXPECT_EQ(info.id, 0u);
        EXPECT_STREQ(info.name, input ? "Input" : "Output");
        EXPECT_EQ(info.flags, uint32_t(CLAP_AUDIO_PORT_IS_MAIN));
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_STREQ(info.port_type, "stereo");
        EXPECT_EQ(info.in_place_pair, CLAP_INVALID_ID);
        // The last byte of name must be the terminator, so the name fits within its fixed array.
        EXPECT_EQ(info.name[sizeof info.name - 1], 0);
        clap_audio_port_info other;
        std::memset(&other, 0x77, sizeof other);
        // Index 1 is past the single port: get must refuse it and leave the struct untouched, so
        // id keeps the 0x77777777 fill.
        EXPECT_FALSE(s.in.ports->get(s.in.plugin, 1, input, &other));
        EXPECT_EQ(other.id, 0x77777777u);
    }
    EXPECT_EQ(s.in.latency->get(s.in.plugin), 0u);
}

TEST(Ports, ConfigurationRequests) {
    using Req = clap_audio_port_configuration_request;
    struct Case {
        // Applied in order, so a later request for the same port overrides an earlier one: 1 then
        // 2 channels on input ends at 2.
        std::vector<Req> reqs;
        bool ok;
        uint32_t in, out; // channel counts afterwards
    };
    const Case cases[] = {
        {{}, true, 2, 2},
        {{{true, 0, 1, nullptr, nullptr}}, true, 1, 2},
        {{{false, 0, 1, "mono", nullptr}}, true, 2, 1},
        {{{true, 0, 1, nullptr, nullptr}, {true, 0, 2, nullptr, nullptr}}, true, 2, 2},
        {{{true, 0, 1, "mono", nullptr}, {false, 0, 1, "mono", nullptr}}, true, 1, 1},
        {{{true, 0, 2, "mono", nullptr}}, false, 2, 2},
        {{{true, 0, 1, nullptr, nullptr}, {false, 0, 1, "stereo", nullptr}}, false, 2, 2},
        {{{true, 0, 3, nullptr, nullptr}}, false, 2, 2},
        {{{true, 0, 0, nullptr, nullptr}}, false, 2, 2},
        {{{true, 1, 1, nullptr, nullptr}}, false, 2, 2},
        {{{false, 0, 2, "Stereo", nullptr}}, false, 2, 2},
    };
    // A fresh Shell per case keeps one case's applied configuration from leaking into the next.
    for (const Case& c : cases) {
        Shell s;
        auto n = static_cast<uint32_t>(c.reqs.size());
        EXPECT_EQ(s.in.cap->can_apply_configuration(s.in.plugin, c.reqs.data(), n), c.ok);
        // can_apply_configuration only answers and must not change anything: the input is still
        // stereo after it.
        EXPECT_EQ(port(s, true).channel_count, 2u);
        // A refused set changes neither port. For example, input 1 with output "stereo" at 1
        // channel is refused, and both counts stay at 2.
        EXPECT_EQ(s.in.cap->apply_configuration(s.in.plugin, c.reqs.data(), n), c.ok);
        clap_audio_port_info in = port(s, true), out = port(s, false);
        EXPECT_EQ(in.channel_count, c.in);
        EXPECT_EQ(out.channel_count, c.out);
        // port_type follows the channel count: 1 gives "mono", 2 gives "stereo".
        EXPECT_STREQ(in.port_type, c.in == 1 ? "mono" : "stereo");
        EXPECT_STREQ(out.port_type, c.out == 1 ? "mono" : "stereo");
        EXPECT_EQ(s.in.latency->get(s.in.plugin), 0u);
    }
}
