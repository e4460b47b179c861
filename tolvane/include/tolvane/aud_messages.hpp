#pragma once
// tolvane's words for what the AUD stream gives: how each of the reader's
// endings ends the run, in one table, and the lines of its two warnings.

#include <cstdint>
#include <string>
#include <string_view>

#include "audformat/status.hpp"
#include "frontend/ending.hpp"

namespace tolvane {

// The DOS shell's value for how a run ends (frontend/ending.hpp).
using frontend::Ending;
using frontend::RunEnding;

// How the run ends for the stream's ending status, for the input inputName
// converted into outputName.
Ending endingFor(aud::Status status, std::string_view inputName, std::string_view outputName);

// "Chunk size is worng in : NAME = compSize->outSize".
std::string chunkSizeWarning(std::string_view inputName, std::uint16_t compSize,
                             std::uint16_t outSize);
// "Wrong Output size in :NAME".
std::string outputSizeWarning(std::string_view inputName);

}  // namespace tolvane
