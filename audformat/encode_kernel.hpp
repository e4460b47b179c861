#pragma once
// The block encoder with no check, for the library's own callers that have
// checked already: the state must be in range and codes must have room for
// (n + 1) / 2 bytes. encodeBlock checks and calls it. Private to the library.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "audformat/adpcm_state.hpp"
#include "fast_tables.hpp"

namespace aud {

void encodeUnchecked(const std::int16_t* samples, std::size_t n, AdpcmState& state,
                     std::uint8_t* codes);

// A condition that follows the sound: a conditional move beats a branch.
inline bool unpredictable(bool condition) {
#if defined(__GNUC__) && !defined(__clang__)
    return __builtin_expect_with_probability(condition, 1, 0.5);
#elif defined(__clang__)
    return __builtin_unpredictable(condition);
#else
    return condition;
#endif
}

// The running state of the block encoder, held in registers across a block:
// the offset of the step index's row in ENCODE_TABLE, and the predictor.
// Everything is written as selections between values already computed, which
// the compiler turns into conditional moves: the codes of real sound are not
// predictable enough for branches.
struct FastEncoder {
    std::size_t row;
    std::int32_t predictor;

    // Encodes one sample and returns its code; watch(row, d, code, sum) sees
    // the row the code was chosen in, the difference it was chosen for, and
    // the predictor's sum before the clamp.
    template <typename Watch>
    unsigned encode(std::int16_t sample, Watch&& watch) {
        const std::uint32_t* t = ENCODE_TABLE.data() + row + ENCODE_THRESHOLDS;
        const std::uint32_t* outcome = ENCODE_TABLE.data() + row + ENCODE_OUTCOMES;
        const std::int32_t d = sample - predictor;
        const bool negative = d < 0;
        const auto magnitude = static_cast<std::uint32_t>(negative ? -d : d);
        // m is the number of thresholds reached; they rise with m, so the
        // selections go by the middle threshold first, as in a binary search.
        const auto pick = [magnitude](std::uint32_t threshold, std::uint32_t reached,
                                      std::uint32_t below) {
            return unpredictable(magnitude >= threshold) ? reached : below;
        };
        const std::uint32_t o01 = pick(t[0], outcome[1], outcome[0]);
        const std::uint32_t o23 = pick(t[2], outcome[3], outcome[2]);
        const std::uint32_t o45 = pick(t[4], outcome[5], outcome[4]);
        const std::uint32_t o67 = pick(t[6], outcome[7], outcome[6]);
        const std::uint32_t o03 = pick(t[1], o23, o01);
        const std::uint32_t o47 = pick(t[5], o67, o45);
        const std::uint32_t packed = pick(t[3], o47, o03);
        // The sign folded into the change, then one clamp: shorter than a
        // rise and a fall clamped apart and selected.
        const auto diff = static_cast<std::int32_t>(packed & 0xFFFF);
        const std::int32_t mask = -static_cast<std::int32_t>(negative);
        const std::int32_t sum = predictor + ((diff ^ mask) - mask);
        const unsigned code = ((packed >> PACKED_M_SHIFT) & 7u) | (negative ? 8u : 0u);
        watch(row, d, code, sum);
        predictor = std::clamp(sum, -32768, 32767);
        row = packed >> PACKED_ROW_SHIFT;
        return code;
    }
};

// The watch of a plain encoding.
struct NoWatch {
    void operator()(std::size_t, std::int32_t, unsigned, std::int32_t) const {}
};

// Encodes samples[0 .. n - 1] into codes, two to a byte, as encodeUnchecked,
// calling watch for every sample as FastEncoder::encode does.
template <typename Watch>
void encodeWatched(const std::int16_t* samples, std::size_t n, AdpcmState& state,
                   std::uint8_t* codes, Watch&& watch) {
    FastEncoder encoder{static_cast<std::size_t>(state.stepIndex) * ENCODE_ROW_SIZE,
                        state.predictor};
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const unsigned low = encoder.encode(samples[i], watch);
        const unsigned high = encoder.encode(samples[i + 1], watch);
        codes[i / 2] = static_cast<std::uint8_t>(low | (high << 4));
    }
    if (n % 2 != 0) codes[n / 2] = static_cast<std::uint8_t>(encoder.encode(samples[n - 1], watch));
    state.stepIndex = static_cast<std::int16_t>(encoder.row / ENCODE_ROW_SIZE);
    state.predictor = encoder.predictor;
}

}  // namespace aud
