/*
 * Turns the way a run ended into console text and an exit status. The ending builders only record
 * the outcome; endAs acts on it later, through fatal for a message or reportRuntimeError for a
 * numbered line.
 */
#include "frontend/fatal.hpp"

#include <cstdio>
#include <utility>

namespace frontend {

using platform::IoFailure;

Ending fatalEnding(std::string message) {
    return {RunEnding::Fatal, EXIT_FATAL, std::move(message)};
}

Ending fatalAfterClosing(std::string message) {
    return {RunEnding::FatalAfterClosing, EXIT_FATAL, std::move(message)};
}

// The message stays empty, so this ending needs no memory for text.
Ending noMemoryEnding() { return {RunEnding::NoMemory, platform::ERROR_NO_MEMORY, {}}; }

int fatal(Run& run, std::string_view message) {
    say(run, "");
    say(run, message);
    say(run, "");
    return EXIT_FATAL;
}

int endAs(Run& run, const Ending& ending) {
    switch (ending.how) {
        case RunEnding::Done: return 0;
        case RunEnding::FatalAfterClosing: closeFiles(run); return fatal(run, ending.message);
        case RunEnding::Fatal: return fatal(run, ending.message);
        case RunEnding::ShortRead:
            return reportRuntimeError(run, {platform::ERROR_SHORT_READ, platform::IoRole::Input,
                                            platform::IoOperation::Read});
        case RunEnding::NoMemory:
            return reportRuntimeError(run, {platform::ERROR_NO_MEMORY, platform::IoRole::Memory,
                                            platform::IoOperation::Allocate});
    }
    return EXIT_FATAL;
}

int reportRuntimeError(Run& run, IoFailure failure) {
    // Bytes still buffered go out before the report. If that flush fails, its failure replaces the
    // one passed in, both in the line and in the exit status.
    if (run.output) {
        try {
            run.output->flush();
        } catch (const IoFailure& flushFailure) {
            failure = flushFailure;
        }
    }
    char line[64];
    // The code is padded to three decimal digits, so 8 prints as 008.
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
