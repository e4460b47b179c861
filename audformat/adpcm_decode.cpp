#include "audformat/adpcm_decode.hpp"

#include <algorithm>

#include "audformat/adpcm_tables.hpp"
#include "audformat/byte_order.hpp"

namespace aud {

std::int16_t reconstruct(AdpcmState& state, std::uint8_t code) {
    const int step = StepTable[static_cast<std::size_t>(state.stepIndex)];
    int diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    if (code & 8) diff = -diff;
    state.predictor = std::clamp(state.predictor + diff, -32768, 32767);
    state.stepIndex = static_cast<std::int16_t>(
        std::clamp(state.stepIndex + IndexTable[code & 7], 0, STEP_INDEX_MAX));
    return static_cast<std::int16_t>(state.predictor);
}

namespace {

// The predictor is carried with 32768 added, in 0 .. 65535, so that the
// clamp of a sum is one unsigned comparison and one conditional move: a sum
// outside the range has left it below 0 (its sign is set) or above 65535.
inline std::int32_t addClamped(std::int32_t biased, std::int32_t diff) {
    const std::int32_t sum = biased + diff;
    const std::int32_t limit = ~(sum >> 31) & 0xFFFF;  // 0 below the range, 65535 above it
    const bool outside = static_cast<std::uint32_t>(sum) > 0xFFFF;
#if defined(__GNUC__) && !defined(__clang__)
    return __builtin_expect_with_probability(outside, 0, 0.5) ? limit : sum;
#else
    return outside ? limit : sum;
#endif
}

// The state runs through two chains per code byte: the step index, which
// the byte table moves by both codes in one load, and the predictor, which
// takes the two table differences with a clamp after each.
template <typename StorePair>
inline void decodeBytes(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                        StorePair storePair) {
    constexpr std::int32_t BIAS = 32768;
    const DecodeTables& t = DECODE_TABLES;
    std::size_t index = static_cast<std::size_t>(state.stepIndex);
    std::int32_t biased = state.predictor + BIAS;
    for (std::size_t i = 0; i < compSize; ++i) {
        const unsigned byte = codes[i];
        const std::size_t low = index * 16 + (byte & 15);
        const std::size_t high = std::size_t{t.nextIndex[low]} * 16 + (byte >> 4);
        const std::int32_t first = addClamped(biased, t.diff[low]);
        biased = addClamped(first, t.diff[high]);
        index = t.nextIndexAfterByte[index * 256 + byte];
        storePair(i, static_cast<std::int16_t>(first - BIAS),
                  static_cast<std::int16_t>(biased - BIAS));
    }
    state.stepIndex = static_cast<std::int16_t>(index);
    state.predictor = biased - BIAS;
}

}  // namespace

void decodeChunk(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                 std::int16_t* samples) {
    decodeBytes(codes, compSize, state, [samples](std::size_t i, std::int16_t a, std::int16_t b) {
        samples[2 * i] = a;
        samples[2 * i + 1] = b;
    });
}

void decodeChunkToPcm(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                      std::uint8_t* pcm) {
    decodeBytes(codes, compSize, state, [pcm](std::size_t i, std::int16_t a, std::int16_t b) {
        store16(pcm + 4 * i, static_cast<std::uint16_t>(a));
        store16(pcm + 4 * i + 2, static_cast<std::uint16_t>(b));
    });
}

}  // namespace aud
