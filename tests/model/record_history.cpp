// Writes the byte stream of the fixed channel history (history.h) to the file named by the
// first argument. Run once on the code whose results are to be kept; history_test compares
// every later build against that file.
#include "history.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const zvtest::History h = zvtest::recordHistory();
    for (const std::string& note : h.notes) std::fprintf(stderr, "%s\n", note.c_str());
    if (!h.notes.empty()) return 1;
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(h.bytes.data(), 1, h.bytes.size(), f) != h.bytes.size() ||
        std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    for (std::size_t k = 0; k < h.phases.size(); ++k)
        std::printf("%-14s from byte %zu\n", h.phases[k].c_str(), h.offsets[k]);
    std::printf("%zu bytes, %d samples with a rescue phase\n", h.bytes.size(), h.rescues);
    return 0;
}
