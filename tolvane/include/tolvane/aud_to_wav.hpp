#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/names.hpp"
#include "frontend/run.hpp"

namespace tolvane {

// Decodes the AUD file names.inputName into the WAV file names.outputName.
void convertAudToWav(frontend::Run& run, const frontend::FileNames& names);

}  // namespace tolvane
