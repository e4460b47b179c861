#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/ending.hpp"
#include "frontend/names.hpp"
#include "frontend/run.hpp"

namespace tolvane {

// Decodes the AUD file names.inputName into the WAV file names.outputName;
// says how the run ends.
frontend::Ending convertAudToWav(frontend::Run& run, const frontend::FileNames& names);

}  // namespace tolvane
