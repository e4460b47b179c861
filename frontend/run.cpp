/*
 * Gives a run its buffers, prints its console lines and closes its two files.
 */
#include "frontend/run.hpp"

#include <string>

namespace frontend {

std::unique_ptr<std::uint8_t[]> allocateBuffer(std::size_t bytes) {
    // The bytes start uninitialised, so none may be read before it is written.
    return std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
}

void startBuffering(Run& run) {
    run.input->startBuffering(run.allocate(InputFile::BUFFER_SIZE));
    run.output->startBuffering(run.allocate(OutputFile::BUFFER_SIZE));
}

void say(Run& run, std::string_view line) {
    if (run.output) run.output->flush();
    std::string text;
    text.reserve(line.size() + 2);
    text.append(line).append("\r\n");
    writeConsole(run.console, text);
}

void closeFiles(Run& run) {
    // A file that is absent or already closed here is skipped.
    if (run.input) {
        run.input->close();
        run.input.reset();
    }
    if (run.output) {
        run.output->close();
        run.output.reset();
    }
}

}  // namespace frontend
