#include "audformat/adpcm_encode.hpp"

#include <algorithm>

#include "audformat/adpcm_decode.hpp"
#include "encode_kernel.hpp"
#include "fast_tables.hpp"

namespace aud {

std::uint8_t encodeSample(AdpcmState& state, std::int16_t sample) noexcept {
    state = clampedState(state);
    int step = StepTable[static_cast<std::size_t>(state.stepIndex)];
    int d = sample - state.predictor;
    std::uint8_t code = 0;
    if (d < 0) {
        code = 8;
        d = -d;
    }
    if (d >= step) {
        code |= 4;
        d -= step;
    }
    step >>= 1;
    if (d >= step) {
        code |= 2;
        d -= step;
    }
    step >>= 1;
    if (d >= step) code |= 1;
    reconstruct(state, code);
    return code;
}

namespace {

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

    unsigned encode(std::int16_t sample) {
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
        predictor = std::clamp(predictor + ((diff ^ mask) - mask), -32768, 32767);
        row = packed >> PACKED_ROW_SHIFT;
        return ((packed >> PACKED_M_SHIFT) & 7u) | (negative ? 8u : 0u);
    }
};

}  // namespace

void encodeUnchecked(const std::int16_t* samples, std::size_t n, AdpcmState& state,
                     std::uint8_t* codes) {
    FastEncoder encoder{static_cast<std::size_t>(state.stepIndex) * ENCODE_ROW_SIZE,
                        state.predictor};
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const unsigned low = encoder.encode(samples[i]);
        const unsigned high = encoder.encode(samples[i + 1]);
        codes[i / 2] = static_cast<std::uint8_t>(low | (high << 4));
    }
    if (n % 2 != 0) codes[n / 2] = static_cast<std::uint8_t>(encoder.encode(samples[n - 1]));
    state.stepIndex = static_cast<std::int16_t>(encoder.row / ENCODE_ROW_SIZE);
    state.predictor = encoder.predictor;
}

Status encodeBlock(std::span<const std::int16_t> samples, AdpcmState& state,
                   std::span<std::uint8_t> codes) noexcept {
    if (!isValidState(state)) return Status::InvalidState;
    if (codes.size() < samples.size() / 2 + samples.size() % 2) return Status::BufferTooShort;
    encodeUnchecked(samples.data(), samples.size(), state, codes.data());
    return Status::Ok;
}

}  // namespace aud
