#pragma once
// The IMA ADPCM step sizes and the step index changes per code magnitude.

#include <array>
#include <cstdint>

namespace aud {

inline constexpr int STEP_INDEX_MAX = 88;

extern const std::array<std::int16_t, 89> StepTable;
extern const std::array<std::int8_t, 8> IndexTable;

}  // namespace aud
