#pragma once
// The IMA ADPCM step sizes and the step index changes per code magnitude.

#include <array>
#include <cstddef>
#include <cstdint>

namespace aud {

inline constexpr int STEP_INDEX_MAX = 88;
inline constexpr std::size_t STEP_COUNT = 89;

inline constexpr std::array<std::int16_t, STEP_COUNT> StepTable = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

inline constexpr std::array<std::int8_t, 8> IndexTable = {-1, -1, -1, -1, 2, 4, 6, 8};

// The step index kept in 0 .. STEP_INDEX_MAX: the one clamp of every step
// index the coding moves, and of a state brought into range.
inline constexpr int clampStepIndex(int stepIndex) {
    return stepIndex < 0 ? 0 : stepIndex > STEP_INDEX_MAX ? STEP_INDEX_MAX : stepIndex;
}

// The step index after a code: IndexTable's change for its magnitude bits,
// clamped.
inline constexpr int nextStepIndex(int stepIndex, unsigned code) {
    return clampStepIndex(stepIndex + IndexTable[code & 7]);
}

}  // namespace aud
