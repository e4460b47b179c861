#include "tolvane/wav_header.hpp"

#include <cstring>

#include "audformat/byte_order.hpp"

namespace tolvane {

void serializeWavHeader(std::uint32_t sampleRate, std::uint32_t pcmBytes, std::uint8_t* bytes) {
    using aud::store16;
    using aud::store32;
    std::memcpy(bytes, "RIFF", 4);
    // Fits for every count up to aud::MAX_PCM_BYTES, which is all a finished run
    // writes. The header written first carries the count the AUD header
    // announces, which may be larger: the sum then wraps modulo 2^32, and
    // only a run that ends early leaves that header in the file.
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

}  // namespace tolvane
