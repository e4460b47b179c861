#include "wavformat/wav_header.hpp"

#include <cstring>

#include "little_endian.hpp"

namespace wav {

void serializeWavHeader(std::uint32_t sampleRate, std::uint32_t pcmBytes, std::uint8_t* bytes) {
    std::memcpy(bytes, "RIFF", 4);
    // Fits for every count up to 2^32 - 37. A larger count (a header
    // written before the PCM, from a count announced elsewhere) wraps modulo
    // 2^32 in the sum.
    store32(bytes + 4, pcmBytes + 36);
    std::memcpy(bytes + 8, "WAVE", 4);
    std::memcpy(bytes + 12, "fmt ", 4);
    store32(bytes + 16, 16);
    store16(bytes + 20, 1);  // PCM
    store16(bytes + 22, 1);  // mono
    store32(bytes + 24, sampleRate);
    store32(bytes + 28, sampleRate * 2);
    store16(bytes + 32, 2);
    store16(bytes + 34, 16);
    std::memcpy(bytes + 36, "data", 4);
    store32(bytes + 40, pcmBytes);
}

}  // namespace wav
