#pragma once

#include <cstddef>
#include <cstdint>

#include "audformat/aud_records.hpp"
#include "frontend/names.hpp"
#include "frontend/run.hpp"

namespace meristo {

// Encodes the WAV file names.inputName into the AUD file names.outputName.
void convertWavToAud(frontend::Run& run, const frontend::FileNames& names);

}  // namespace meristo
