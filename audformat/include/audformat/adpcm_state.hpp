#pragma once

#include <cstdint>

#include "audformat/adpcm_tables.hpp"

namespace aud {

// The running state of one coding direction. It is carried from the last
// code of one chunk to the first code of the next; chunk headers carry none.
// Every chunk and block call checks it and refuses a state out of range
// (Status::InvalidState); the one-code calls clamp it into range first.
struct AdpcmState {
    std::int16_t stepIndex = 0;  // 0 .. 88
    std::int32_t predictor = 0;  // -32768 .. 32767: the last sample produced

    friend bool operator==(const AdpcmState&, const AdpcmState&) = default;
};

inline constexpr bool isValidState(const AdpcmState& state) {
    return state.stepIndex >= 0 && state.stepIndex <= STEP_INDEX_MAX && state.predictor >= -32768 &&
           state.predictor <= 32767;
}

// The state brought into range, each field clamped on its own.
inline constexpr AdpcmState clampedState(const AdpcmState& state) {
    AdpcmState s = state;
    s.stepIndex = static_cast<std::int16_t>(clampStepIndex(s.stepIndex));
    if (s.predictor < -32768) s.predictor = -32768;
    if (s.predictor > 32767) s.predictor = 32767;
    return s;
}

}  // namespace aud
