/*
 * Checks aud::decodeChunk against known samples and end states, on empty input, and on a chunk
 * split in two. The state passed by reference carries the step index and predictor from one call
 * to the next.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audformat/adpcm_decode.hpp"

namespace {

using aud::AdpcmState;

struct DecodeCase {
    const char* what;
    AdpcmState start;
    std::vector<std::uint8_t> codes;
    std::vector<std::int16_t> samples;
    AdpcmState end;
};

class DecodeVectors : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeVectors, DecodesToKnownSamplesAndState) {
    const DecodeCase& c = GetParam();
    AdpcmState state = c.start;
    // Each byte holds two 4-bit codes, so it gives two samples.
    std::vector<std::int16_t> samples(2 * c.codes.size());
    EXPECT_EQ(aud::decodeChunk(c.codes.data(), c.codes.size(), state, samples.data()),
              aud::Status::Ok);
    EXPECT_EQ(samples, c.samples);
    EXPECT_EQ(state.stepIndex, c.end.stepIndex);
    EXPECT_EQ(state.predictor, c.end.predictor);
}

// In byte77, code 7 at step 7 adds 0 + 7 + 3 + 1 = 11 and moves the index to 8; there the step is
// 16, and the second 7 adds 2 + 16 + 8 + 4 = 30, giving 41 at index 16. The low half of a byte
// comes first.
INSTANTIATE_TEST_SUITE_P(
    Codec, DecodeVectors,
    ::testing::Values(
        DecodeCase{"byte77", {0, 0}, {0x77}, {11, 41}, {16, 41}},
        DecodeCase{"zeroBytesStayAtIndexZero", {0, 0}, {0x00, 0x88}, {0, 0, 0, 0}, {0, 0}},
        DecodeCase{"eightSamplesOf500",
                   {0, 0},
                   {0x77, 0x77, 0x06, 0x08},
                   {11, 41, 104, 240, 494, 528, 497, 525},
                   {35, 525}},
        DecodeCase{"clampsHigh", {88, 32767}, {0x77}, {32767, 32767}, {88, 32767}},
        DecodeCase{"clampsLow", {88, -32768}, {0xFF}, {-32768, -32768}, {88, -32768}}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

// A null input is allowed with size 0; the sentinel shows that no sample is written.
TEST(Decode, EmptyChunkLeavesStateAlone) {
    AdpcmState state{40, -1234};
    std::int16_t sentinel = 77;
    EXPECT_EQ(aud::decodeChunk(nullptr, 0, state, &sentinel), aud::Status::Ok);
    EXPECT_EQ(state, (AdpcmState{40, -1234}));
    EXPECT_EQ(sentinel, 77);
}

TEST(Decode, SplittingIntoChunksChangesNothing) {
    std::vector<std::uint8_t> codes(300);
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<std::uint8_t>((i * 37 + 11) ^ (i >> 3));
    AdpcmState whole;
    std::vector<std::int16_t> joined(600);
    EXPECT_EQ(aud::decodeChunk(codes.data(), codes.size(), whole, joined.data()), aud::Status::Ok);

    AdpcmState running;
    std::vector<std::int16_t> split(600);
    EXPECT_EQ(aud::decodeChunk(codes.data(), 123, running, split.data()), aud::Status::Ok);
    // The first 123 bytes gave 246 samples, so the other 177 go on from there, with the same
    // running state.
    EXPECT_EQ(aud::decodeChunk(codes.data() + 123, 177, running, split.data() + 246),
              aud::Status::Ok);
    EXPECT_EQ(split, joined);
    EXPECT_EQ(running, whole);
}

}  // namespace
