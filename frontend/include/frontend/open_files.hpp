#pragma once
// Opening the run's input and creating its output, each refused by a fatal
// message where the host will not.

#include <cstdint>
#include <span>
#include <string>

#include "frontend/files.hpp"
#include "frontend/run.hpp"

namespace frontend {

// Opens the input, or ends with "Error opening file : " + name. An interrupt
// that cuts short an open that waits (a FIFO) throws platform::Interrupted.
InputFile& openInput(Run& run, const std::string& inputName);
// Creates or truncates the output and writes its first header, or closes the
// input and ends with "Error writing output file : " + name. An output that
// is the input itself (by any name or link) is refused before anything is
// truncated. An interrupt leaves at least the header in the file: one that
// comes while a regular file is truncated and its header written is held
// until the header is there (and one sent twice meanwhile, as `timeout` does
// to its command and that command's process group, counts once); on a pipe
// or FIFO the header's unwritten bytes go to the hand-over.
OutputFile& createOutput(Run& run, const std::string& outputName,
                         std::span<const std::uint8_t> header);

}  // namespace frontend
