#include "frontend/program.hpp"

#include <new>

#include "frontend/banner.hpp"
#include "frontend/fatal.hpp"
#include "platform/interrupt.hpp"
#include "platform/sys_file.hpp"
#include "platform/sys_interrupt.hpp"

namespace frontend {

namespace sys = platform::sys;
using platform::ERROR_NO_MEMORY;
using platform::Interrupted;
using platform::IoFailure;
using platform::IoOperation;
using platform::IoRole;

namespace {

constexpr IoFailure NO_MEMORY{ERROR_NO_MEMORY, IoRole::Memory, IoOperation::Allocate};

// The run from the banner to its end by "Done.", a fatal message or a runtime
// error report: the ending the conversion returns, or a file call cut short
// (IoFailure, a buffer not had). An interrupt leaves it as Interrupted, also
// from within a report.
int convertOrReport(Run& run, const ProgramProfile& profile,
                    const std::vector<std::string>& arguments, Conversion conversion) {
    try {
        printBanner(run, profile);
        const std::vector<std::string> words = wordsOf(arguments);
        if (words.empty()) {
            printUsage(run, profile);
            return EXIT_FATAL;
        }
        return endAs(run, conversion(run, deriveNames(profile, words)));
    } catch (const IoFailure& failure) {
        return reportRuntimeError(run, failure);
    } catch (const std::bad_alloc&) {
        return reportRuntimeError(run, NO_MEMORY);
    }
}

}  // namespace

int runProgram(const ProgramProfile& profile, const std::vector<std::string>& arguments,
               Console console, Conversion conversion, BufferAllocator allocate) {
    Run run;
    run.console = console;
    run.allocate = allocate;
    try {
        return convertOrReport(run, profile, arguments, conversion);
    } catch (const Interrupted&) {
        // Nothing is printed and nothing removed: the chunks converted so far
        // go to the output, a file that can seek gets the header that
        // describes what it kept, and the process ends.
        sys::beginInterruptEnd();
        if (run.output && run.output->handOver()) run.output->describeKept();
        return EXIT_INTERRUPTED;
    }
}

int programMain(int argc, sys::ArgumentChar** argv, const ProgramProfile& profile,
                Conversion conversion) {
    // Before any descriptor of the program's own is opened. Where a closed
    // one cannot be held, nothing runs: the console may be what is missing,
    // so the status alone tells.
    if (const int error = sys::holdStandardDescriptors(); error != 0) return error;
    sys::installInterruptHandlers();
    sys::ignoreWriteSignals();
    sys::setBinaryStandardOutput();
    std::vector<std::string> arguments;
    int status;
    try {
        for (int i = 1; i < argc; ++i) arguments.push_back(sys::argumentText(argv[i]));
        status = runProgram(profile, arguments, Console{}, conversion);
    } catch (const std::bad_alloc&) {
        // No memory for the arguments: there is no run yet, only its report.
        Run run;
        try {
            status = reportRuntimeError(run, NO_MEMORY);
        } catch (const Interrupted&) {
            status = EXIT_INTERRUPTED;
        }
    }
    if (status == EXIT_INTERRUPTED && sys::interruptPending()) sys::endByInterrupt();
    return status;
}

}  // namespace frontend
