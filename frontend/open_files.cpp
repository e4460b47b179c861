#include "frontend/open_files.hpp"

#include <optional>
#include <utility>

#include "frontend/fatal.hpp"
#include "platform/interrupt.hpp"
#include "platform/threads.hpp"

namespace frontend {

namespace sys = platform::sys;
using platform::endIfInterrupted;
using platform::InterruptsBlocked;

std::optional<Ending> openInput(Run& run, const std::string& inputName) {
    const sys::Handle handle = sys::openForReading(inputName);
    if (handle == sys::INVALID_HANDLE) {
        endIfInterrupted();
        return fatalEnding("Error opening file : " + inputName);
    }
    run.input.emplace(handle);
    // A directory opens for reading on some hosts, but it is not a file to convert.
    if (sys::isDirectory(handle)) {
        run.input.reset();
        return fatalEnding("Error opening file : " + inputName);
    }
    return std::nullopt;
}

std::optional<Ending> createOutput(Run& run, const std::string& outputName,
                                   std::span<const std::uint8_t> header,
                                   HeaderForLength describeKept) {
    const auto inputIdentity = sys::identityOf(run.input->handle());
    const auto outputIdentity = sys::identityOf(outputName);
    if (inputIdentity && outputIdentity && *inputIdentity == *outputIdentity)
        return fatalAfterClosing("Input and output are the same file : " + outputName);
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
        return fatalAfterClosing("Error writing output file : " + outputName);
    }
    run.output.emplace(handle, std::move(describeKept));
    run.output->write(header.data(), header.size());
    return std::nullopt;
}

}  // namespace frontend
