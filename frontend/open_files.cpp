#include "frontend/open_files.hpp"

#include "frontend/fatal.hpp"
#include "frontend/interrupt.hpp"

namespace frontend {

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

OutputFile& createOutput(Run& run, const std::string& outputName) {
    const auto inputIdentity = sys::identityOf(run.input->handle());
    const auto outputIdentity = sys::identityOf(outputName);
    if (inputIdentity && outputIdentity && *inputIdentity == *outputIdentity) {
        run.input->close();
        run.input.reset();
        fatal(run, "Input and output are the same file : " + outputName);
    }
    const sys::Handle handle = sys::createForWriting(outputName);
    if (handle == sys::INVALID_HANDLE) {
        endIfInterrupted();
        run.input->close();
        run.input.reset();
        fatal(run, "Error writing output file : " + outputName);
    }
    run.output.emplace(handle);
    return *run.output;
}

}  // namespace frontend
