// The channel unit's outputs, solver states and counters over a fixed history, bit for bit
// against the stream recorded by record_history. A change that moves any bit fails here.
#include "history.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

TEST(History, EveryBitAsRecorded) {
    std::ifstream in(ZV_HISTORY_FILE, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << ZV_HISTORY_FILE;
    const std::vector<unsigned char> recorded{std::istreambuf_iterator<char>(in), {}};

    const zvtest::History h = zvtest::recordHistory();
    for (const std::string& note : h.notes) ADD_FAILURE() << note;
    ASSERT_EQ(h.bytes.size(), recorded.size());
    const auto diff = std::mismatch(h.bytes.begin(), h.bytes.end(), recorded.begin());
    if (diff.first == h.bytes.end()) return;
    const std::size_t at = static_cast<std::size_t>(diff.first - h.bytes.begin());
    std::size_t k = 0;
    while (k + 1 < h.offsets.size() && h.offsets[k + 1] <= at) ++k;
    FAIL() << "first difference in phase \"" << h.phases[k] << "\", byte " << at - h.offsets[k]
           << " of the phase (byte " << at << " of the stream)";
}
