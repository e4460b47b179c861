#include "frontend/run.hpp"

#include <optional>
#include <string>

#include "frontend/fatal.hpp"
#include "frontend/interrupt.hpp"
#include "frontend/threads.hpp"
#include "frontend/version.hpp"

namespace frontend {

std::unique_ptr<std::uint8_t[]> allocateBuffer(std::size_t bytes) {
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

void printBanner(Run& run, const ProgramProfile& profile) {
    std::string banner(profile.name);
    banner.append(" V").append(INTERFACE_VERSION).append("   ").append(profile.notice);
    banner.append(", release ").append(RELEASE);
    say(run, banner);
    say(run, "");
}

void printUsage(Run& run, const ProgramProfile& profile) {
    say(run, profile.usageLine);
    say(run, "");
    throw RunEnd{EXIT_FATAL};
}

InputFile& openInput(Run& run, const std::string& inputName) {
    const sys::Handle handle = sys::openForReading(inputName);
    if (handle == sys::INVALID_HANDLE) {
        endIfInterrupted();
        fatal(run, "Error opening file : " + inputName);
    }
    run.input.emplace(handle);
    // A directory opens for reading on some hosts, but it is not a file to convert.
    if (sys::isDirectory(handle)) {
        run.input.reset();
        fatal(run, "Error opening file : " + inputName);
    }
    return *run.input;
}

OutputFile& createOutput(Run& run, const std::string& outputName,
                         std::span<const std::uint8_t> header) {
    const auto inputIdentity = sys::identityOf(run.input->handle());
    const auto outputIdentity = sys::identityOf(outputName);
    if (inputIdentity && outputIdentity && *inputIdentity == *outputIdentity) {
        run.input->close();
        run.input.reset();
        fatal(run, "Input and output are the same file : " + outputName);
    }
    // An interrupt that comes while a regular file is truncated and given its
    // header waits until the header is there, so the file never holds less.
    // A FIFO's open waits for its reader and a write to a pipe may wait too:
    // an interrupt must cut those short, so they are not held.
    std::optional<InterruptsBlocked> held;
    held.emplace();
    sys::Handle handle =
        sys::interruptPending() ? sys::INVALID_HANDLE : sys::createWithoutWaiting(outputName);
    if (handle == sys::INVALID_HANDLE || !sys::isRegularFile(handle)) {
        held.reset();
        if (handle == sys::INVALID_HANDLE) handle = sys::createForWriting(outputName);
    }
    if (handle == sys::INVALID_HANDLE) {
        endIfInterrupted();
        run.input->close();
        run.input.reset();
        fatal(run, "Error writing output file : " + outputName);
    }
    run.output.emplace(handle);
    run.output->write(header.data(), header.size());
    return *run.output;
}

void closeFiles(Run& run) {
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
