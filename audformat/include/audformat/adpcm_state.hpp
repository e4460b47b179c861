#pragma once

#include <cstdint>

namespace aud {

// The running state of one coding direction. It is carried from the last
// code of one chunk to the first code of the next; chunk headers carry none.
struct AdpcmState {
    std::int16_t stepIndex = 0;  // 0 .. 88
    std::int32_t predictor = 0;  // -32768 .. 32767: the last sample produced

    friend bool operator==(const AdpcmState&, const AdpcmState&) = default;
};

}  // namespace aud
