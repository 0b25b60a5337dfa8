// par_v2t and par_t2v with any id, any value, any text and tiny capacities. The output buffer
// is exactly as large as the capacity says, so any write past it is caught. A text is the
// full text cut to fit and terminated; an id past the table gives false and leaves the
// output alone, as does a text that is no value; a value read is finite; a value name reads
// back to its index.
#include "tests/fuzz/fuzz_common.h"

#include <cctype>
#include <cmath>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fz::Bytes b{data, size};
    const uint8_t idByte = b.u8();
    const uint32_t id = idByte < 240 ? idByte % 12 : b.u32();
    const uint8_t valueByte = b.u8();
    const double value = valueByte < 128 ? fz::special(valueByte) : b.f64();
    const uint8_t capByte = b.u8();
    const uint32_t capacity = capByte < 200 ? capByte % 20 : capByte;
    const std::string text(reinterpret_cast<const char*>(b.p), b.n); // may hold zero bytes

    static fz::Instance in(fz::host());
    const clap_plugin_params* P = in.params;
    const bool known = id < N_PARAMS;

    char full[512];
    std::memset(full, 0, sizeof full);
    FZ_CHECK(P->value_to_text(in.pl, id, value, full, sizeof full) == known);
    if (known) FZ_CHECK(std::memchr(full, 0, sizeof full));

    std::unique_ptr<char[]> out(capacity ? new char[capacity] : nullptr);
    if (capacity) std::memset(out.get(), 0x5a, capacity);
    FZ_CHECK(P->value_to_text(in.pl, id, value, out.get(), capacity) == known);
    if (capacity) {
        if (known) {
            const size_t len = std::strlen(full) < capacity - 1 ? std::strlen(full) : capacity - 1;
            FZ_CHECK(out[len] == 0 && std::memcmp(out.get(), full, len) == 0);
        } else {
            for (uint32_t i = 0; i < capacity; ++i) FZ_CHECK(out[i] == 0x5a);
        }
    }

    double v = 12345;
    const bool read = P->text_to_value(in.pl, id, text.c_str(), &v);
    FZ_CHECK(!read || known);
    // A text that is no value leaves the output alone; a value read is finite.
    FZ_CHECK(read ? std::isfinite(v) : v == 12345);
    if (!known) return 0;
    const ParamDesc& d = PD[id];
    for (int32_t k = 0; k < d.count; ++k) {
        const size_t len = std::strlen(d.names[k]);
        if (std::strncmp(text.c_str(), d.names[k], len) != 0 ||
            std::isalnum(static_cast<unsigned char>(text[len])))
            continue;
        FZ_CHECK(read && v == k); // the first name that the text begins with as a word
        break;
    }
    // The text of a value name reads back to the name's index.
    if (d.names) {
        double back = -1;
        FZ_CHECK(P->text_to_value(in.pl, id, full, &back));
        FZ_CHECK(back >= 0 && back < d.count && back == std::floor(back));
        char again[512];
        FZ_CHECK(P->value_to_text(in.pl, id, back, again, sizeof again));
        FZ_CHECK(std::strcmp(again, full) == 0);
    }
    return 0;
}
