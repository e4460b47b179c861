#pragma once

#include <cstdint>

#include "frontend/names.hpp"
#include "frontend/run.hpp"

namespace meristo {

// Samples encoded into one chunk.
inline constexpr std::size_t BLOCK_SAMPLES = 1024;

// The AUD header's 32-bit sizes hold no more than this.
inline constexpr std::uint64_t MAX_AUD_SIZE = 0xFFFFFFFFull;

// Encodes the WAV file names.inputName into the AUD file names.outputName.
void convertWavToAud(frontend::Run& run, const frontend::FileNames& names);

}  // namespace meristo
