#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/names.hpp"
#include "frontend/run.hpp"

namespace tolvane {

// The largest PCM byte count the WAV header's 32-bit sizes can describe.
inline constexpr std::uint64_t MAX_PCM_BYTES = 0xFFFFFFFFull - 36;

// True when adding a chunk of outSize bytes to the written ones would pass MAX_PCM_BYTES.
inline bool wouldPassPcmLimit(std::uint64_t written, std::uint32_t outSize) {
    return written + outSize > MAX_PCM_BYTES;
}

// Decodes the AUD file names.inputName into the WAV file names.outputName.
void convertAudToWav(frontend::Run& run, const frontend::FileNames& names);

}  // namespace tolvane
