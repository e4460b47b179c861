#pragma once

#include <cstdint>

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
    return state.stepIndex >= 0 && state.stepIndex <= 88 && state.predictor >= -32768 &&
           state.predictor <= 32767;
}

// The state brought into range, each field clamped on its own.
inline constexpr AdpcmState clampedState(const AdpcmState& state) {
    AdpcmState s = state;
    s.stepIndex = s.stepIndex < 0 ? std::int16_t{0} : s.stepIndex > 88 ? std::int16_t{88} : s.stepIndex;
    s.predictor = s.predictor < -32768 ? -32768 : s.predictor > 32767 ? 32767 : s.predictor;
    return s;
}

}  // namespace aud
