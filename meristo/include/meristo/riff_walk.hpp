#pragma once
// The walk through a WAV file's RIFF structure to its "data" chunk: the
// reading is here, the rules are in wav_format_checks.hpp.

#include <cstdint>
#include <string>

#include "frontend/files.hpp"
#include "frontend/run.hpp"
#include "meristo/riff_records.hpp"
#include "meristo/wav_format_checks.hpp"

namespace meristo {

struct WavSound {
    std::uint16_t sampleRate = 0;
    std::uint32_t dataSize = 0;    // as declared by the "data" chunk
    std::uint64_t fileLength = 0;  // of the input, as the walk found it
};

// Checks the input's RIFF prefix and format, walks to the "data" chunk and
// leaves the input at its first sample. Every refusal ends in a fatal message.
WavSound findWavSound(frontend::Run& run, frontend::InputFile& input, const std::string& inputName);

}  // namespace meristo
