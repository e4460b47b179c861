#include "audformat/adpcm_encode.hpp"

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

void encodeBlock(const std::int16_t* samples, std::size_t n, AdpcmState& state,
                 std::uint8_t* codes) {
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const std::uint8_t low = encodeSample(state, samples[i]);
        const std::uint8_t high = encodeSample(state, samples[i + 1]);
        codes[i / 2] = static_cast<std::uint8_t>(low | (high << 4));
    }
    if (n % 2 != 0) codes[n / 2] = encodeSample(state, samples[n - 1]);
}

}  // namespace aud
