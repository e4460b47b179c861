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

// A chunk area of at least this many bytes is converted with the output
// written behind on a thread of its own, and runs of chunks whose outSize is
// exactly their decoded size are decoded together, in one call. Smaller files
// are converted on one thread, with no thread started: the thread's start
// costs more than it gains there.
inline constexpr std::uint32_t WRITE_BEHIND_MIN_CHUNK_BYTES = 1024 * 1024;
// The code bytes of a run of chunks decoded together, at most.
inline constexpr std::size_t JOINED_CODE_BYTES = 512 * 1024;
// Each of the output's two buffers then holds the PCM of a whole run of them.
inline constexpr std::size_t WRITE_BEHIND_BUFFER_BYTES = 4 * JOINED_CODE_BYTES;

// Decodes the AUD file names.inputName into the WAV file names.outputName.
void convertAudToWav(frontend::Run& run, const frontend::FileNames& names);

}  // namespace tolvane
