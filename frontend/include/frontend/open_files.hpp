#pragma once
// Opening the run's input and creating its output, each refused by the
// ending of a fatal message where the host will not.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "frontend/ending.hpp"
#include "frontend/files.hpp"
#include "frontend/run.hpp"

namespace frontend {

// Opens the input into run.input; where it cannot, the ending says "Error
// opening file : " + name. An interrupt that cuts short an open that waits
// (a FIFO) throws platform::Interrupted.
std::optional<Ending> openInput(Run& run, const std::string& inputName);
// Creates or truncates the output into run.output and writes its first
// header; where it cannot, the ending closes the input and says "Error
// writing output file : " + name. An output that is the input itself (by any
// name or link) is refused before anything is truncated. describeKept gives
// the header that an interrupted run writes over the first one
// (OutputFile::describeKept). An interrupt leaves at least the header in the
// file: one that comes while a regular file is truncated and its header
// written is held until the header is there (and one sent twice meanwhile,
// as `timeout` does to its command and that command's process group, counts
// once); on a pipe or FIFO the header's unwritten bytes go to the hand-over.
std::optional<Ending> createOutput(Run& run, const std::string& outputName,
                                   std::span<const std::uint8_t> header,
                                   HeaderForLength describeKept);

}  // namespace frontend
