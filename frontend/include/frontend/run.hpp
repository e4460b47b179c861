#pragma once
// One conversion run: its console and the two files it owns. The files live
// here rather than in the conversion so that whatever ends the run can still
// hand the output's buffered bytes to the file before it reports.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frontend/console.hpp"
#include "frontend/files.hpp"
#include "frontend/profile.hpp"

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
    // Set by the conversion with its output's first header: what an
    // interrupted run writes over that header (OutputFile::describeKept).
    HeaderForLength headerForLength;
};

// Gives both files their buffers. A conversion calls it right after writing
// the output's header, so that a run without the memory leaves exactly that
// header in the file.
void startBuffering(Run& run);

// Prints one console line. The output's buffered bytes are flushed first, so
// the console never reports more than the file holds.
void say(Run& run, std::string_view line);

void printBanner(Run& run, const ProgramProfile& profile);
[[noreturn]] void printUsage(Run& run, const ProgramProfile& profile);

// Opens the input, or ends with "Error opening file : " + name. An interrupt
// that cuts short an open that waits (a FIFO) throws Interrupted.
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

// Closes both files, flushing the output; a failure throws IoFailure.
void closeFiles(Run& run);

}  // namespace frontend
