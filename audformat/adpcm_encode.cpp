#include "audformat/adpcm_encode.hpp"

#include <algorithm>

#include "audformat/adpcm_decode.hpp"
#include "audformat/adpcm_tables.hpp"

namespace aud {

std::uint8_t encodeSample(AdpcmState& state, std::int16_t sample) {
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

// The running state of the block encoder, held in registers across a block.
struct FastEncoder {
    std::size_t index;
    std::int32_t predictor;

    unsigned encode(std::int16_t sample) {
        const EncodeRow& row = ENCODE_ROWS[index];
        const std::int32_t d = sample - predictor;
        const std::int32_t sign = d >> 31;  // -1 when the difference is negative, else 0
        const std::int32_t magnitude = (d ^ sign) - sign;
        unsigned m = 0;
        for (const std::int32_t threshold : row.threshold) m += magnitude >= threshold ? 1u : 0u;
        const std::int32_t diff = row.diff[m];
        predictor = std::clamp(predictor + ((diff ^ sign) - sign), -32768, 32767);
        index = row.nextIndex[m];
        return m | (static_cast<unsigned>(sign) & 8u);
    }
};

}  // namespace

void encodeBlock(const std::int16_t* samples, std::size_t n, AdpcmState& state,
                 std::uint8_t* codes) {
    FastEncoder encoder{static_cast<std::size_t>(state.stepIndex), state.predictor};
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const unsigned low = encoder.encode(samples[i]);
        const unsigned high = encoder.encode(samples[i + 1]);
        codes[i / 2] = static_cast<std::uint8_t>(low | (high << 4));
    }
    if (n % 2 != 0) codes[n / 2] = static_cast<std::uint8_t>(encoder.encode(samples[n - 1]));
    state.stepIndex = static_cast<std::int16_t>(encoder.index);
    state.predictor = encoder.predictor;
}

}  // namespace aud
