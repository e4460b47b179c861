#pragma once
// The two ways a run ends early: a fatal message (exit status 1) and the
// runtime error report of a failure the programs do not test themselves.

#include <string_view>

#include "platform/io_failure.hpp"
#include "frontend/run.hpp"

namespace frontend {

inline constexpr int EXIT_FATAL = 1;
inline constexpr int EXIT_INTERRUPTED = 255;

// Thrown to end a run with the given exit status, after its lines are printed.
struct RunEnd {
    int status;
};

// Prints an empty line, the message and an empty line, and ends the run with status 1.
[[noreturn]] void fatal(Run& run, std::string_view message);

// Prints "Runtime error NNN at RRRR:OOOO." and returns NNN, the exit status.
// The output's buffered bytes go to the file first; if that fails, it is
// that failure which is reported.
int reportRuntimeError(Run& run, platform::IoFailure failure);

}  // namespace frontend
