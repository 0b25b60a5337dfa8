// st_load on any bytes, cut into any chunks by a stream that may also fail part of the way.
// The first input byte chooses the cutting, the rest is the stream. A load that succeeds
// leaves every value finite and in range, the same as the same bytes delivered whole, and a
// save of it loads back to the same values; a load that fails changes nothing.
#include "tests/fuzz/fuzz_common.h"

#include <string>
#include <vector>

namespace {

struct Stream {
    const uint8_t* data;
    size_t size;
    uint32_t seed;            // chooses the length of every read
    size_t failAt = SIZE_MAX; // a read at or past this position fails
    int64_t failWith = -1;    // what the failed read returns
    bool whole = false;       // every read as long as asked
    size_t pos = 0;

    static int64_t read(const clap_istream* s, void* buf, uint64_t want) {
        auto* self = static_cast<Stream*>(s->ctx);
        if (self->pos >= self->failAt) return self->failWith;
        size_t left = self->size - self->pos;
        if (left == 0) return 0;
        self->seed = self->seed * 1103515245u + 12345u;
        size_t n = self->whole ? want : 1 + (self->seed >> 16) % want;
        if (n > left) n = left;
        if (self->pos + n > self->failAt) n = self->failAt - self->pos;
        std::memcpy(buf, self->data + self->pos, n);
        self->pos += n;
        return static_cast<int64_t>(n);
    }
};

// Values that differ from every default, so that a load that changes anything shows.
void preset(fz::Instance& in) {
    for (uint32_t id = 0; id < N_PARAMS; ++id)
        in.p->params[id].exchange(PD[id].min + 0.25 * (PD[id].max - PD[id].min));
    in.p->dirty.exchange(false);
}

std::vector<double> values(const fz::Instance& in) {
    std::vector<double> v;
    for (uint32_t id = 0; id < N_PARAMS; ++id) v.push_back(in.value(id));
    return v;
}

bool load(fz::Instance& in, Stream s) {
    clap_istream is{&s, Stream::read};
    return in.state->load(in.pl, &is);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fz::Bytes b{data, size};
    const uint8_t mode = b.u8();
    const uint8_t cut = b.u8();
    Stream s{b.p, b.n, cut};
    if (mode & 1) s.failAt = b.n * cut / 256;
    s.failWith = mode & 2 ? -1 : -static_cast<int64_t>(mode);

    fz::Instance a(fz::host());
    preset(a);
    const std::vector<double> before = values(a);
    const bool ok = load(a, s);
    if (!ok) {
        FZ_CHECK(values(a) == before);
        FZ_CHECK(!a.p->dirty.load());
        return 0;
    }
    FZ_CHECK(a.p->dirty.load());
    a.checkRanges();

    // How the stream was cut does not matter.
    if (s.failAt == SIZE_MAX) {
        fz::Instance whole(fz::host());
        preset(whole);
        Stream w = s;
        w.whole = true;
        FZ_CHECK(load(whole, w));
        FZ_CHECK(values(whole) == values(a));
    }

    // What it saves loads back exactly.
    std::string text;
    clap_ostream os{&text, [](const clap_ostream* st, const void* buf, uint64_t n) -> int64_t {
                        static_cast<std::string*>(st->ctx)->append(static_cast<const char*>(buf),
                                                                   n);
                        return static_cast<int64_t>(n);
                    }};
    FZ_CHECK(a.state->save(a.pl, &os));
    fz::Instance c(fz::host());
    Stream t{reinterpret_cast<const uint8_t*>(text.data()), text.size(), 1};
    FZ_CHECK(load(c, t));
    FZ_CHECK(values(c) == values(a));
    return 0;
}
