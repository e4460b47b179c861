#pragma once
// One conversion run: its console and the two files it owns. The files live
// here rather than in the conversion so that whatever ends the run can still
// hand the output's buffered bytes to the file before it reports.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "frontend/console.hpp"
#include "frontend/files.hpp"

namespace frontend {

// Where a run's buffers come from: allocateBuffer, or in a test one that fails.
// A failure throws std::bad_alloc.
using BufferAllocator = std::unique_ptr<std::uint8_t[]> (*)(std::size_t bytes);

std::unique_ptr<std::uint8_t[]> allocateBuffer(std::size_t bytes);

struct Run {
    Console console;
    BufferAllocator allocate = allocateBuffer;
    std::optional<InputFile> input;
    std::optional<OutputFile> output;
};

// Gives both files their buffers. A conversion calls it right after writing
// the output's header, so that a run without the memory leaves exactly that
// header in the file.
void startBuffering(Run& run);

// Prints one console line. The output's buffered bytes are flushed first, so
// the console never reports more than the file holds.
void say(Run& run, std::string_view line);

// Closes both files, flushing the output; a failure throws platform::IoFailure.
void closeFiles(Run& run);

}  // namespace frontend
