// The bound that keeps the AUD header's 32-bit sizes honest, which meristo
// keeps chunk by chunk and encodeFile for the whole file.

#include <gtest/gtest.h>

#include <cstdint>

#include "audformat/aud_limits.hpp"

namespace {

struct FitCase {
    const char* what;
    std::uint64_t outTotal;
    std::size_t n;
    bool fits;
};

class ChunkFits : public ::testing::TestWithParam<FitCase> {};

TEST_P(ChunkFits, KeepsBothHeaderSizesWithin32Bits) {
    const FitCase& c = GetParam();
    EXPECT_EQ(aud::chunkFitsAudHeader(c.outTotal, c.n), c.fits);
}

// A full block adds 2048 PCM bytes.
INSTANTIATE_TEST_SUITE_P(
    AudHeader, ChunkFits,
    ::testing::Values(FitCase{"firstBlock", 0, 1024, true},
                      FitCase{"outSizeReachesTheLimit", 0xFFFFFFFFu - 2048, 1024, true},
                      FitCase{"outSizePassesTheLimit", 0xFFFFFFFFu - 2047, 1024, false},
                      // The largest "data" chunk: 2^21 - 1 full blocks, then the last one.
                      // Of data size FFFFFFFC: 1022 samples, the PCM ends at FFFFFFFC.
                      FitCase{"largestEvenLastBlock", 2097151u * 2048, 1022, true},
                      // Of data size FFFFFFFE: 1023 samples made 1024, the PCM would reach 2^32.
                      FitCase{"largestOddLastBlock", 2097151u * 2048, 1024, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

}  // namespace
