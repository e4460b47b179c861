#pragma once
// The shell around one conversion: banner, names, and turning however the
// run ended into its exit status. Tests and fuzzers call runProgram directly;
// each program's main calls programMain.

#include <string>
#include <vector>

#include "frontend/ending.hpp"
#include "frontend/names.hpp"
#include "frontend/profile.hpp"
#include "frontend/run.hpp"
#include "platform/sys_file.hpp"

namespace frontend {

// Converts names.inputName into names.outputName and says how the run ends
// (after its "Done.", or with the message that ends it).
using Conversion = Ending (*)(Run& run, const FileNames& names);

// Runs one whole conversion with the given arguments (after the program
// name) and returns its exit status; its buffers come from allocate. An
// interrupt returns 255 after the output got the chunks converted so far.
int runProgram(const ProgramProfile& profile, const std::vector<std::string>& arguments,
               Console console, Conversion conversion, BufferAllocator allocate = allocateBuffer);

// The process around runProgram: interrupts noted, the arguments taken as
// UTF-8, and after an interrupt by SIGTERM or SIGHUP the end by that signal.
int programMain(int argc, platform::sys::ArgumentChar** argv, const ProgramProfile& profile,
                Conversion conversion);

}  // namespace frontend
