#pragma once
// How a run ends: a fatal message (exit status 1), the runtime error report
// of a failure the programs do not test themselves, and the ending a
// conversion returns, which is one of these or done.

#include <string_view>

#include "platform/io_failure.hpp"
#include "frontend/ending.hpp"
#include "frontend/run.hpp"

namespace frontend {

inline constexpr int EXIT_FATAL = 1;
inline constexpr int EXIT_INTERRUPTED = 255;

// Prints an empty line, the message and an empty line; returns 1, the exit
// status.
int fatal(Run& run, std::string_view message);

// Ends the run as ending says: its lines (after closing the files, where it
// asks), and returns the exit status.
int endAs(Run& run, const Ending& ending);

// Prints "Runtime error NNN at RRRR:OOOO." and returns NNN, the exit status.
// The output's buffered bytes go to the file first; if that fails, it is
// that failure which is reported.
int reportRuntimeError(Run& run, platform::IoFailure failure);

}  // namespace frontend
