#pragma once

#include <cstddef>
#include <cstdint>

#include "audformat/aud_records.hpp"
#include "frontend/names.hpp"
#include "frontend/run.hpp"

namespace meristo {

// Samples encoded into one chunk.
inline constexpr std::size_t BLOCK_SAMPLES = 1024;

// The samples of a window. On the 56-minute file a window of 1 M samples
// gives 3.3 MiB peak memory and 0.18 s, 2 M 5.3 MiB and 0.15 s, 4 M 11 MiB
// and 0.14 s: past 2 M the gain is small beside the memory.
inline constexpr std::size_t WINDOW_SAMPLES = 2 * 1024 * 1024;
// A window is read this many samples at a time, so that the compute threads
// (frontend/threads.hpp) encode what has come while the rest is read.
inline constexpr std::size_t READ_SAMPLES = 256 * 1024;

// The AUD header's 32-bit sizes hold no more than this.
inline constexpr std::uint64_t MAX_AUD_SIZE = 0xFFFFFFFFull;

// Whether a chunk of n samples, after outTotal bytes of PCM, keeps both sizes
// of the AUD header within 32 bits. Only the PCM size needs checking: every
// chunk but the last is a full block, whose 8 + 512 bytes of chunk data stand
// for 2048 bytes of PCM, so the data size stays far below the PCM size
// whenever either comes near the limit.
inline bool chunkFitsAudHeader(std::uint64_t outTotal, std::size_t n) {
    return outTotal + 2 * n <= MAX_AUD_SIZE;
}

// Encodes the WAV file names.inputName into the AUD file names.outputName.
void convertWavToAud(frontend::Run& run, const frontend::FileNames& names);

}  // namespace meristo
