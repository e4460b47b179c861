// The table-driven chunk decoders (scalar, and AVX2 where the CPU has it) and
// the block encoder against the plain step-by-step reconstruct and
// encodeSample.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "audformat/adpcm_decode.hpp"
#include "audformat/adpcm_encode.hpp"
#include "decode_kernels.hpp"
#include "fast_tables.hpp"

namespace {

using aud::AdpcmState;

constexpr std::int32_t PREDICTOR_EXTREMES[] = {-32768, -32767, -30000, -1,   0,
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

// Each chunk decoder the library may choose, called directly, so that every
// one of them is checked on this machine whichever the dispatch picks.
struct DecodeKernelCase {
    const char* name;
    void (*decode)(const std::uint8_t*, std::size_t, AdpcmState&, std::uint8_t*);
    bool available;
};

void PrintTo(const DecodeKernelCase& kernel, std::ostream* out) { *out << kernel.name; }

std::vector<DecodeKernelCase> decodeKernels() {
    std::vector<DecodeKernelCase> kernels{{"scalar", aud::decodeToPcmScalar, true}};
#if AUDFORMAT_HAS_AVX2_DECODER
    kernels.push_back({"avx2", aud::decodeToPcmAvx2, aud::cpuHasAvx2()});
#endif
    return kernels;
}

void expectKernelMatchesReference(const DecodeKernelCase& kernel,
                                  const std::vector<std::uint8_t>& codes, AdpcmState start,
                                  const std::string& what) {
    AdpcmState expectedState = start;
    const std::vector<std::int16_t> expected = referenceDecode(codes, expectedState);
    AdpcmState state = start;
    std::vector<std::uint8_t> pcm(4 * codes.size() + 1, 0xA5);
    kernel.decode(codes.data(), codes.size(), state, pcm.data());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto sample = static_cast<std::uint16_t>(expected[i]);
        ASSERT_EQ(pcm[2 * i] | pcm[2 * i + 1] << 8, sample) << what << " sample " << i;
    }
    ASSERT_EQ(pcm.back(), 0xA5) << what << ": written past the samples";
    ASSERT_EQ(state, expectedState) << what;
}

class FastDecodeKernel : public ::testing::TestWithParam<DecodeKernelCase> {
protected:
    void SetUp() override {
        if (!GetParam().available) GTEST_SKIP() << GetParam().name << " is not on this CPU";
    }
};

// Every code byte from every step index and extreme predictor, decoded at
// the start of the AVX2 decoder's 32-byte block and at the start of its upper
// half, the other bytes 80 (hex): codes +step/8 and -step/8 that keep the
// predictor where it is, so that a block clamps only where the tested byte
// does and the vector path decodes the rest. Repeated, the byte drives the
// block into the clamps. 35 bytes, so a tail follows the block.
TEST_P(FastDecodeKernel, EveryByteFromEveryStepIndexAndExtremePredictor) {
    for (std::int16_t index = 0; index <= aud::STEP_INDEX_MAX; ++index) {
        for (const std::int32_t predictor : PREDICTOR_EXTREMES) {
            for (unsigned byte = 0; byte < 256; ++byte) {
                const auto b = static_cast<std::uint8_t>(byte);
                const std::string what = std::to_string(index) + "/" + std::to_string(predictor) +
                                         " byte " + std::to_string(byte);
                for (const std::size_t at : {std::size_t{0}, std::size_t{16}}) {
                    std::vector<std::uint8_t> codes(35, 0x80);
                    codes[at] = b;
                    expectKernelMatchesReference(GetParam(), codes, {index, predictor},
                                                 what + " at " + std::to_string(at));
                }
                expectKernelMatchesReference(GetParam(), std::vector<std::uint8_t>(35, b),
                                             {index, predictor}, what + " repeated");
            }
        }
    }
}

// Random streams of every length class (shorter than a block, whole blocks,
// blocks and a tail) from random states: some full-range, which clamp in
// most blocks and make the decoder fall back to the scalar one for a while,
// some of large codes, which pin the step index at 88, and some of the
// codes of quiet sound with a burst at full scale, so that the decoder
// switches between its paths within one call.
TEST_P(FastDecodeKernel, RandomStreamsWithClampsFromRandomStates) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> byteOf(0, 255);
    for (int round = 0; round < 600; ++round) {
        std::vector<std::uint8_t> codes(
            std::uniform_int_distribution<std::size_t>(0, 3000)(random));
        const int kind = round % 3;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const int b = byteOf(random);
            const bool burst = kind == 2 && i % 700 >= 600;
            codes[i] = static_cast<std::uint8_t>(kind == 0   ? b
                                                 : kind == 1 ? b | 0x66
                                                 : burst     ? b | 0x77
                                                             : b & 0x33);
        }
        expectKernelMatchesReference(GetParam(), codes, randomState(random),
                                     "round " + std::to_string(round));
    }
}

std::string kernelName(const ::testing::TestParamInfo<DecodeKernelCase>& kernel) {
    return kernel.param.name;
}
INSTANTIATE_TEST_SUITE_P(Kernels, FastDecodeKernel, ::testing::ValuesIn(decodeKernels()),
                         kernelName);

// The public calls run the kernel the dispatch chose, AVX2 exactly where it
// is built in and the CPU has it, in both output forms.
TEST(FastDecode, PublicCallsRunTheChosenKernel) {
#if AUDFORMAT_HAS_AVX2_DECODER
    const bool avx2 = aud::cpuHasAvx2();
#else
    const bool avx2 = false;
#endif
    EXPECT_EQ(aud::chosenDecodeKernel(),
              avx2 ? aud::DecodeKernel::Avx2 : aud::DecodeKernel::Scalar);

    std::mt19937 random(77);
    std::vector<std::uint8_t> codes(1000);
    for (auto& c : codes) c = static_cast<std::uint8_t>(random() & 0x3B);
    const AdpcmState start{20, -100};
    AdpcmState expectedState = start;
    const std::vector<std::int16_t> expected = referenceDecode(codes, expectedState);

    AdpcmState state = start;
    std::vector<std::int16_t> samples(expected.size());
    EXPECT_EQ(aud::decodeChunk(codes.data(), codes.size(), state, samples.data()), aud::Status::Ok);
    EXPECT_EQ(samples, expected);
    EXPECT_EQ(state, expectedState);

    state = start;
    std::vector<std::uint8_t> pcm(2 * expected.size());
    EXPECT_EQ(aud::decodeChunkToPcm(codes.data(), codes.size(), state, pcm.data()),
              aud::Status::Ok);
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(pcm[2 * i] | pcm[2 * i + 1] << 8, static_cast<std::uint16_t>(expected[i])) << i;
    EXPECT_EQ(state, expectedState);
}

void expectBlockMatchesReference(const std::vector<std::int16_t>& samples, AdpcmState start) {
    AdpcmState expectedState = start;
    std::vector<std::uint8_t> expected((samples.size() + 1) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint8_t code = aud::encodeSample(expectedState, samples[i]);
        expected[i / 2] =
            static_cast<std::uint8_t>(i % 2 == 0 ? code : expected[i / 2] | code << 4);
    }
    AdpcmState state = start;
    std::vector<std::uint8_t> codes(expected.size());
    EXPECT_EQ(aud::encodeBlock(samples.data(), samples.size(), state, codes.data()),
              aud::Status::Ok);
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
        std::vector<std::int16_t> samples(
            std::uniform_int_distribution<std::size_t>(0, 1025)(random));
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
