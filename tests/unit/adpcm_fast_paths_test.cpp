// The table-driven chunk decoder and block encoder against the plain
// step-by-step reconstruct and encodeSample.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "audformat/adpcm_decode.hpp"
#include "audformat/adpcm_encode.hpp"
#include "fast_tables.hpp"

namespace {

using aud::AdpcmState;

constexpr std::int32_t PREDICTOR_EXTREMES[] = {-32768, -32767, -30000, -1, 0,
                                               1,      12345,  32766,  32767};

AdpcmState randomState(std::mt19937& random) {
    return {static_cast<std::int16_t>(std::uniform_int_distribution<int>(0, 88)(random)),
            std::uniform_int_distribution<std::int32_t>(-32768, 32767)(random)};
}

std::vector<std::int16_t> referenceDecode(const std::vector<std::uint8_t>& codes,
                                          AdpcmState& state) {
    std::vector<std::int16_t> samples;
    for (const std::uint8_t byte : codes) {
        samples.push_back(aud::reconstruct(state, byte & 0x0F));
        samples.push_back(aud::reconstruct(state, static_cast<std::uint8_t>(byte >> 4)));
    }
    return samples;
}

TEST(FastDecode, EveryByteFromEveryStepIndexAndExtremePredictor) {
    for (std::int16_t index = 0; index <= aud::STEP_INDEX_MAX; ++index) {
        for (const std::int32_t predictor : PREDICTOR_EXTREMES) {
            for (unsigned byte = 0; byte < 256; ++byte) {
                const std::vector<std::uint8_t> codes{static_cast<std::uint8_t>(byte)};
                AdpcmState expectedState{index, predictor};
                const std::vector<std::int16_t> expected = referenceDecode(codes, expectedState);
                AdpcmState state{index, predictor};
                std::int16_t samples[2] = {};
                aud::decodeChunk(codes.data(), 1, state, samples);
                ASSERT_EQ(samples[0], expected[0]) << index << " " << predictor << " " << byte;
                ASSERT_EQ(samples[1], expected[1]) << index << " " << predictor << " " << byte;
                ASSERT_EQ(state, expectedState) << index << " " << predictor << " " << byte;
            }
        }
    }
}

TEST(FastDecode, RandomStreamsFromRandomStatesInBothOutputForms) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> byteOf(0, 255);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint8_t> codes(std::uniform_int_distribution<std::size_t>(0, 2000)(random));
        // Bias some streams to large codes, which drive the state to its limits.
        const int floor = round % 4 == 0 ? 0x66 : 0;
        for (auto& c : codes) c = static_cast<std::uint8_t>(byteOf(random) | floor);
        const AdpcmState start = randomState(random);

        AdpcmState expectedState = start;
        const std::vector<std::int16_t> expected = referenceDecode(codes, expectedState);

        AdpcmState state = start;
        std::vector<std::int16_t> samples(expected.size());
        aud::decodeChunk(codes.data(), codes.size(), state, samples.data());
        ASSERT_EQ(samples, expected);
        ASSERT_EQ(state, expectedState);

        AdpcmState pcmState = start;
        std::vector<std::uint8_t> pcm(2 * expected.size());
        aud::decodeChunkToPcm(codes.data(), codes.size(), pcmState, pcm.data());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto sample = static_cast<std::uint16_t>(expected[i]);
            ASSERT_EQ(pcm[2 * i], sample & 0xFF) << i;
            ASSERT_EQ(pcm[2 * i + 1], sample >> 8) << i;
        }
        ASSERT_EQ(pcmState, expectedState);
    }
}

void expectBlockMatchesReference(const std::vector<std::int16_t>& samples, AdpcmState start) {
    AdpcmState expectedState = start;
    std::vector<std::uint8_t> expected((samples.size() + 1) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint8_t code = aud::encodeSample(expectedState, samples[i]);
        expected[i / 2] = static_cast<std::uint8_t>(i % 2 == 0 ? code : expected[i / 2] | code << 4);
    }
    AdpcmState state = start;
    std::vector<std::uint8_t> codes(expected.size());
    aud::encodeBlock(samples.data(), samples.size(), state, codes.data());
    ASSERT_EQ(codes, expected) << start.stepIndex << " " << start.predictor;
    ASSERT_EQ(state, expectedState) << start.stepIndex << " " << start.predictor;
}

// Every step index and extreme predictor, with samples on both sides of each
// point where a magnitude bit flips (the step parts and their sums), and at
// the ends of the sample range.
TEST(FastEncode, EveryStepIndexAtEveryCodeBoundary) {
    for (std::int16_t index = 0; index <= aud::STEP_INDEX_MAX; ++index) {
        const std::int32_t step = aud::StepTable[static_cast<std::size_t>(index)];
        std::vector<std::int32_t> distances{0};
        for (unsigned m = 1; m < 8; ++m) {
            const std::int32_t reach = aud::magnitudeDiff(step, m) - (step >> 3);
            distances.insert(distances.end(), {reach - 1, reach, reach + 1});
        }
        for (const std::int32_t predictor : PREDICTOR_EXTREMES) {
            std::vector<std::int32_t> targets{-32768, 32767};
            for (const std::int32_t distance : distances)
                targets.insert(targets.end(), {predictor + distance, predictor - distance});
            for (const std::int32_t target : targets) {
                if (target < -32768 || target > 32767) continue;
                expectBlockMatchesReference({static_cast<std::int16_t>(target)},
                                            {index, predictor});
            }
        }
    }
}

TEST(FastEncode, RandomBlocksFromRandomStates) {
    std::mt19937 random(1222);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::int16_t> samples(std::uniform_int_distribution<std::size_t>(0, 1025)(random));
        // Full-range noise, quiet noise and square waves at the rails.
        const int kind = round % 3;
        std::uniform_int_distribution<int> full(-32768, 32767);
        std::uniform_int_distribution<int> quiet(-40, 40);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const int value = kind == 0   ? full(random)
                              : kind == 1 ? quiet(random)
                                          : ((i / 13) % 2 == 0 ? 32767 : -32768);
            samples[i] = static_cast<std::int16_t>(value);
        }
        expectBlockMatchesReference(samples, randomState(random));
    }
}

}  // namespace
