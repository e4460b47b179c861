#pragma once
// Opening the run's input and creating its output, each refused by a fatal
// message where the host will not.

#include <string>

#include "frontend/files.hpp"
#include "frontend/run.hpp"

namespace frontend {

// Opens the input, or ends with "Error opening file : " + name. An interrupt
// that cuts short an open that waits (a FIFO) throws Interrupted.
InputFile& openInput(Run& run, const std::string& inputName);
// Creates or truncates the output, or closes the input and ends with
// "Error writing output file : " + name. An output that is the input itself
// (by any name or link) is refused before anything is truncated.
OutputFile& createOutput(Run& run, const std::string& outputName);

}  // namespace frontend
