#include "frontend/fatal.hpp"

#include <cstdio>

namespace frontend {

using platform::IoFailure;

void fatal(Run& run, std::string_view message) {
    say(run, "");
    say(run, message);
    say(run, "");
    throw RunEnd{EXIT_FATAL};
}

int reportRuntimeError(Run& run, IoFailure failure) {
    if (run.output) {
        try {
            run.output->flush();
        } catch (const IoFailure& flushFailure) {
            failure = flushFailure;
        }
    }
    char line[64];
    std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", failure.code,
                  static_cast<unsigned>(failure.role), static_cast<unsigned>(failure.operation));
    try {
        writeConsole(run.console, line);
    } catch (const IoFailure&) {
        // The console itself is gone; the exit status still tells.
    }
    return failure.code;
}

}  // namespace frontend
