#pragma once

#include <cstddef>
#include <cstdint>

#include "audformat/aud_records.hpp"
#include "frontend/names.hpp"
#include "frontend/run.hpp"

namespace meristo {

// The samples of a window. On the 56-minute file a window of 1 M samples
// gives 3.3 MiB peak memory and 0.18 s, 2 M 5.3 MiB and 0.15 s, 4 M 11 MiB
// and 0.14 s: past 2 M the gain is small beside the memory.
inline constexpr std::size_t WINDOW_SAMPLES = 2 * 1024 * 1024;
// A window is read this many samples at a time, so that the compute threads
// (frontend/threads.hpp) encode what has come while the rest is read.
inline constexpr std::size_t READ_SAMPLES = 256 * 1024;

// Encodes the WAV file names.inputName into the AUD file names.outputName.
void convertWavToAud(frontend::Run& run, const frontend::FileNames& names);

}  // namespace meristo
