#pragma once
// The 44-byte header of the WAV files tolvane and audkit write: RIFF, a
// 16-byte "fmt " chunk for 16-bit mono PCM, and the "data" chunk header. The
// PCM follows at 44.

#include <cstddef>
#include <cstdint>

namespace wav {

inline constexpr std::size_t WAV_HEADER_SIZE = 44;

void serializeWavHeader(std::uint32_t sampleRate, std::uint32_t pcmBytes, std::uint8_t* bytes);

}  // namespace wav
