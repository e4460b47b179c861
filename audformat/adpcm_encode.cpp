/*
 * Turns 16-bit samples into 4-bit codes. A sample's distance from the predictor is quantised, then
 * the decoder's own reconstruct moves the state, so rounding errors do not build up between the
 * two sides.
 */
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
    // With step 16 and d 21, bit 4 leaves d at 5, 8 does not fit, and 4 does: code 5, which
    // reconstruct turns into 2 + 16 + 4 = 22.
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

void encodeUnchecked(const std::int16_t* samples, std::size_t n, AdpcmState& state,
                     std::uint8_t* codes) {
    encodeWatched(samples, n, state, codes, NoWatch{});
}

Status encodeBlock(std::span<const std::int16_t> samples, AdpcmState& state,
                   std::span<std::uint8_t> codes) noexcept {
    if (!isValidState(state)) return Status::InvalidState;
    // Two codes share a byte, so 5 samples need 3 bytes.
    if (codes.size() < samples.size() / 2 + samples.size() % 2) return Status::BufferTooShort;
    encodeUnchecked(samples.data(), samples.size(), state, codes.data());
    return Status::Ok;
}

}  // namespace aud
