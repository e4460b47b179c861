#pragma once

#include <cstddef>
#include <cstdint>

#include "audformat/aud_records.hpp"
#include "frontend/ending.hpp"
#include "frontend/names.hpp"
#include "frontend/run.hpp"

namespace meristo {

// Encodes the WAV file names.inputName into the AUD file names.outputName;
// says how the run ends.
frontend::Ending convertWavToAud(frontend::Run& run, const frontend::FileNames& names);

}  // namespace meristo
