#include "audformat/adpcm_decode.hpp"

#include <algorithm>

#include "audformat/adpcm_tables.hpp"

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

void decodeChunk(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                 std::int16_t* samples) {
    for (std::size_t i = 0; i < compSize; ++i) {
        samples[2 * i] = reconstruct(state, codes[i] & 0x0F);
        samples[2 * i + 1] = reconstruct(state, static_cast<std::uint8_t>(codes[i] >> 4));
    }
}

}  // namespace aud
