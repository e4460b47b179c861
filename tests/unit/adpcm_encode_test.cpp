#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "audformat/adpcm_decode.hpp"
#include "audformat/adpcm_encode.hpp"

namespace {

using aud::AdpcmState;

struct EncodeCase {
    const char* what;
    std::vector<std::int16_t> samples;
    std::vector<std::uint8_t> codes;
    AdpcmState end;
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.what; }

class EncodeVectors : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeVectors, EncodesToKnownBytesAndState) {
    const EncodeCase& c = GetParam();
    AdpcmState state;
    // One byte more than the block needs, to see that nothing is written past it.
    std::vector<std::uint8_t> codes(c.codes.size() + 1, 0xA5);
    EXPECT_EQ(aud::encodeBlock(c.samples.data(), c.samples.size(), state, codes.data()),
              aud::Status::Ok);
    EXPECT_EQ(std::vector<std::uint8_t>(codes.begin(), codes.end() - 1), c.codes);
    EXPECT_EQ(codes.back(), 0xA5);
    EXPECT_EQ(state.stepIndex, c.end.stepIndex);
    EXPECT_EQ(state.predictor, c.end.predictor);
}

INSTANTIATE_TEST_SUITE_P(
    Codec, EncodeVectors,
    ::testing::Values(
        EncodeCase{
            "zeros", std::vector<std::int16_t>(16, 0), std::vector<std::uint8_t>(8, 0), {0, 0}},
        EncodeCase{"eightSamplesOf500",
                   std::vector<std::int16_t>(8, 500),
                   {0x77, 0x77, 0x06, 0x08},
                   {35, 525}},
        EncodeCase{"twoSamplesOfMinus500", {-500, -500}, {0xFF}, {16, -41}},
        // Each difference equals a step part (1, 3, 7, then -9 at step 9): it takes its bit.
        EncodeCase{"differenceEqualToAStepPart", {1, 4, 11, 2}, {0x21, 0xC4}, {4, 1}},
        // The second difference, -32768 - 11, does not fit in 16 bits.
        EncodeCase{"fullSwing", {32767, -32768}, {0xF7}, {16, -19}}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

TEST(Encode, EightSamplesOf500DecodeToTheEncodersPredictors) {
    const std::vector<std::int16_t> input(8, 500);
    AdpcmState encoder;
    std::uint8_t codes[4];
    EXPECT_EQ(aud::encodeBlock(input.data(), input.size(), encoder, codes), aud::Status::Ok);
    AdpcmState decoder;
    std::vector<std::int16_t> decoded(8);
    EXPECT_EQ(aud::decodeChunk(codes, 4, decoder, decoded.data()), aud::Status::Ok);
    EXPECT_EQ(decoded, (std::vector<std::int16_t>{11, 41, 104, 240, 494, 528, 497, 525}));
}

// From any starting state and for any block, the encoder's state after the
// block equals a decoder's after decoding the block's bytes, and each sample
// decoded is the predictor the encoder stood at after that sample.
TEST(Encode, StateAgreesWithTheDecoderOfItsBytes) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> stepIndexOf(0, 88);
    std::uniform_int_distribution<int> sampleOf(-32768, 32767);
    std::uniform_int_distribution<int> halfLengthOf(1, 512);
    std::uniform_int_distribution<int> styleOf(0, 2);
    for (int round = 0; round < 500; ++round) {
        const AdpcmState start{static_cast<std::int16_t>(stepIndexOf(random)), sampleOf(random)};
        const std::size_t n = 2 * static_cast<std::size_t>(halfLengthOf(random));
        // White noise at full scale, a slow walk, and square waves at the rails.
        const int style = styleOf(random);
        std::vector<std::int16_t> samples(n);
        int walk = start.predictor;
        for (std::size_t i = 0; i < n; ++i) {
            if (style == 0) {
                walk = sampleOf(random);
            } else if (style == 1) {
                walk = std::clamp(walk + sampleOf(random) / 64, -32768, 32767);
            } else {
                walk = (i / 7) % 2 == 0 ? 32767 : -32768;
            }
            samples[i] = static_cast<std::int16_t>(walk);
        }

        AdpcmState encoder = start;
        std::vector<std::int16_t> predictors(n);
        AdpcmState stepped = start;
        for (std::size_t i = 0; i < n; ++i) {
            aud::encodeSample(stepped, samples[i]);
            predictors[i] = static_cast<std::int16_t>(stepped.predictor);
        }
        std::vector<std::uint8_t> codes(n / 2);
        EXPECT_EQ(aud::encodeBlock(samples.data(), n, encoder, codes.data()), aud::Status::Ok);

        AdpcmState decoder = start;
        std::vector<std::int16_t> decoded(n);
        EXPECT_EQ(aud::decodeChunk(codes.data(), codes.size(), decoder, decoded.data()),
                  aud::Status::Ok);
        ASSERT_EQ(encoder, decoder) << "round " << round << ", style " << style;
        ASSERT_EQ(encoder, stepped) << "round " << round;
        ASSERT_EQ(decoded, predictors) << "round " << round << ", style " << style;
    }
}

}  // namespace
