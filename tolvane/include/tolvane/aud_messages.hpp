#pragma once
// tolvane's words for what the AUD stream gives: how each of the reader's
// endings ends the run, in one table, and the lines of its two warnings.

#include <cstdint>
#include <string>
#include <string_view>

#include "audformat/status.hpp"

namespace tolvane {

enum class RunEnding {
    Done,               // "Done.", status 0
    Fatal,              // the message, status 1; nothing closed first
    FatalAfterClosing,  // both files closed, then the message, status 1
    ShortRead,          // the runtime error report of a short read, 100
    NoMemory,           // the runtime error report of memory not had, 203
};

struct Ending {
    RunEnding how = RunEnding::Done;
    int exitStatus = 0;
    std::string message;  // Fatal and FatalAfterClosing only
};

// How the run ends for the stream's ending status, for the input inputName
// converted into outputName.
Ending endingFor(aud::Status status, std::string_view inputName, std::string_view outputName);

// "Chunk size is worng in : NAME = compSize->outSize".
std::string chunkSizeWarning(std::string_view inputName, std::uint16_t compSize,
                             std::uint16_t outSize);
// "Wrong Output size in :NAME".
std::string outputSizeWarning(std::string_view inputName);

}  // namespace tolvane
