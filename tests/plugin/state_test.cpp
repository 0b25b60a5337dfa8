#include "shell_fixture.h"

#include <cstring>
#include <string>

static std::vector<uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

static const char DEFAULT_TEXT[] = "0=0\n1=3\n2=0\n3=0\n4=0\n5=0\n6=847.13\n7=-10\n8=0\n";

TEST(State, FreshInstanceSavesTheDefaultText) {
    Shell s;
    std::vector<uint8_t> out;
    ASSERT_TRUE(zh::saveState(s.in, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), DEFAULT_TEXT);
    EXPECT_EQ(out.size(), 43u);
    // A host taking at most 10 bytes per write still gets everything.
    ASSERT_TRUE(zh::saveState(s.in, out, 10));
    EXPECT_EQ(std::string(out.begin(), out.end()), DEFAULT_TEXT);
}

TEST(State, SaveStopsAtAFailedWrite) {
    Shell s;
    struct Sink {
        int calls = 0;
    } sink;
    clap_ostream os{&sink, [](const clap_ostream* st, const void*, uint64_t) -> int64_t {
                        return ++static_cast<Sink*>(st->ctx)->calls == 1 ? 5 : 0;
                    }};
    EXPECT_FALSE(s.in.state->save(s.in.plugin, &os));
    EXPECT_EQ(sink.calls, 2);
}

TEST(State, SavesFullPrecision) {
    Shell s;
    s.p->params[0].exchange(0.1);
    s.p->params[6].exchange(1234.5678901234567);
    std::vector<uint8_t> out;
    ASSERT_TRUE(zh::saveState(s.in, out));
    Shell t;
    t.p->dirty.exchange(false);
    ASSERT_TRUE(zh::loadState(t.in, out, 1));
    EXPECT_EQ(t.value(0), 0.1);
    EXPECT_EQ(t.value(6), 1234.5678901234567);
    EXPECT_TRUE(t.p->dirty.load());
}

// Each text is loaded into an instance whose values are all off their defaults.
TEST(State, LoadRules) {
    struct Case {
        const char* text;
        double expect[N_PARAMS];
    };
    const Case cases[] = {
        {DEFAULT_TEXT, {0, 3, 0, 0, 0, 0, 847.13, -10, 0}},
        {"8=3", {0, 3, 0, 0, 0, 0, 847.13, -10, 3}},
        {"6=100000\n0=-7\n", {-3, 3, 0, 0, 0, 0, 4000, -10, 0}},
        {"7=nan\n7=1e400\n7=inf\n7=-inf\n8=1\n", {0, 3, 0, 0, 0, 0, 847.13, -10, 1}},
        {" 3 = 2\n", {0, 3, 0, 2, 0, 0, 847.13, -10, 0}},
        {"3=2\r\n", {0, 3, 0, 2, 0, 0, 847.13, -10, 0}},
        {"x=2\n8=1\n", {2, 3, 0, 0, 0, 0, 847.13, -10, 1}},
        {"-1=2\n9=2\n8 2\n\n\n0=1\n", {1, 3, 0, 0, 0, 0, 847.13, -10, 0}},
        // Ids past 32 bits do not wrap onto a parameter.
        {"4294967304=24\n-4294967288=24\n18446744073709551624=5\n0=1\n",
         {1, 3, 0, 0, 0, 0, 847.13, -10, 0}},
        {"1=3=4\n", {0, 3, 0, 0, 0, 0, 847.13, -10, 0}},
        {"1=5=4\n", {0, 5, 0, 0, 0, 0, 847.13, -10, 0}},
        {"2=0.5\n2=-0.25\n", {0, 3, -0.25, 0, 0, 0, 847.13, -10, 0}},
        {"4=0.7\n5=1\n1=6.5\n", {0, 6, 0, 0, 0.7, 1, 847.13, -10, 0}},
        // One leading UTF-8 byte-order mark is no part of the first key; a second one is.
        {"\xEF\xBB\xBF"
         "8=-6\n",
         {0, 3, 0, 0, 0, 0, 847.13, -10, -6}},
        {"\xEF\xBB\xBF\xEF\xBB\xBF"
         "8=-6\n8=1\n",
         {-3, 3, 0, 0, 0, 0, 847.13, -10, 1}},
    };
    for (const Case& c : cases) {
        for (size_t chunk : {size_t(1), size_t(7), SIZE_MAX}) {
            Shell s;
            for (uint32_t id = 0; id < N_PARAMS; ++id) s.p->params[id].exchange(PD[id].min + 0.5);
            s.p->dirty.exchange(false);
            ASSERT_TRUE(zh::loadState(s.in, bytes(c.text), chunk)) << c.text;
            EXPECT_TRUE(s.p->dirty.load());
            for (uint32_t id = 0; id < N_PARAMS; ++id)
                EXPECT_EQ(s.value(id), c.expect[id])
                    << c.text << " id " << id << " chunk " << chunk;
        }
    }
}

// A stream with no line that sets a parameter by a decimal id and a finite number is not
// this plug-in's state: loading it would reset every value to its default.
TEST(State, AStreamWithoutAValidLineChangesNothing) {
    const std::string texts[] = {
        "garbage",
        "this is garbage",
        "\n",
        std::string("\x93\x00=\xff\xfe\n\x01=\x02\r\n", 10),
        "<?xml version=\"1.0\"?>\n<state gain=\"0.5\"/>\n",
        "volume=loud\nx=2\n",
        "-1=2\n9=2\n8 2\n\n\n",
        "4294967304=24\n",
        "7=nan\n7=1e400\n0=inf\n",
        "3=\n",
    };
    for (const std::string& text : texts) {
        Shell s;
        s.p->params[0].exchange(2);
        s.p->params[8].exchange(-5);
        s.p->dirty.exchange(false);
        EXPECT_FALSE(zh::loadState(s.in, bytes(text))) << text;
        EXPECT_EQ(s.value(0), 2) << text;
        EXPECT_EQ(s.value(8), -5) << text;
        for (uint32_t id = 1; id < 8; ++id) EXPECT_EQ(s.value(id), PD[id].def) << text;
        EXPECT_FALSE(s.p->dirty.load()) << text;
        EXPECT_EQ(s.host.rescans, 0) << text;
    }
}

// A text of exactly the limit loads; one byte more changes nothing.
TEST(State, SizeLimit) {
    std::string text = "8=3\n";
    text += std::string(MAX_STATE - text.size() - 4, '\n');
    text += "0=1\n";
    ASSERT_EQ(text.size(), MAX_STATE);
    {
        Shell s;
        ASSERT_TRUE(zh::loadState(s.in, bytes(text)));
        EXPECT_EQ(s.value(8), 3);
        EXPECT_EQ(s.value(0), 1);
    }
    text += "\n";
    Shell s;
    s.p->params[0].exchange(2);
    s.p->dirty.exchange(false);
    EXPECT_FALSE(zh::loadState(s.in, bytes(text), 1000));
    EXPECT_EQ(s.value(0), 2);
    EXPECT_EQ(s.value(8), 0);
    EXPECT_FALSE(s.p->dirty.load());
}

// An empty stream, or one whose read fails, is not a state: nothing changes.
TEST(State, FailedOrEmptyLoadChangesNothing) {
    struct Src {
        std::string text;
        size_t pos = 0;
    };
    auto failing = [](const clap_istream* st, void* buf, uint64_t size) -> int64_t {
        auto* src = static_cast<Src*>(st->ctx);
        if (src->pos >= src->text.size()) return -1;
        size_t n = std::min<size_t>(size, src->text.size() - src->pos);
        std::memcpy(buf, src->text.data() + src->pos, n);
        src->pos += n;
        return static_cast<int64_t>(n);
    };
    for (const char* text : {"", "8=3\n"}) {
        Shell s;
        s.p->params[0].exchange(2);
        s.p->dirty.exchange(false);
        Src src{text};
        clap_istream is{&src, failing};
        EXPECT_FALSE(s.in.state->load(s.in.plugin, &is)) << text;
        EXPECT_EQ(s.value(0), 2);
        EXPECT_EQ(s.value(8), 0);
        EXPECT_FALSE(s.p->dirty.load());
    }
    Shell s;
    s.p->params[0].exchange(2);
    s.p->dirty.exchange(false);
    EXPECT_FALSE(zh::loadState(s.in, {}));
    EXPECT_EQ(s.value(0), 2);
    EXPECT_FALSE(s.p->dirty.load());
}

// After a load every value may differ from what the host holds: a host that offers the
// params extension, looked up at each load, is asked to read the values again.
TEST(State, ALoadAsksTheHostToRescanTheValues) {
    Shell s;
    s.host.offerParams = false;
    ASSERT_TRUE(zh::loadState(s.in, bytes("8=3\n")));
    EXPECT_EQ(s.host.rescans, 0);
    s.host.offerParams = true;
    ASSERT_TRUE(zh::loadState(s.in, bytes("8=4\n")));
    EXPECT_EQ(s.host.rescans, 1);
    EXPECT_EQ(s.host.rescanFlags, uint32_t(CLAP_PARAM_RESCAN_VALUES));
    // A refused stream changes nothing, so there is nothing to rescan.
    EXPECT_FALSE(zh::loadState(s.in, bytes(std::string(MAX_STATE + 1, '\n'))));
    EXPECT_FALSE(zh::loadState(s.in, {}));
    EXPECT_EQ(s.host.rescans, 1);
}
