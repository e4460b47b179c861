#include "frontend/program.hpp"

#include <new>

#include "frontend/fatal.hpp"
#include "frontend/sys_file.hpp"

namespace frontend {

int runProgram(const ProgramProfile& profile, const std::vector<std::string>& arguments,
               Console console, Conversion conversion) {
    Run run;
    run.console = console;
    try {
        printBanner(run, profile);
        const std::vector<std::string> words = splitCommandLine(joinArguments(arguments));
        if (words.empty()) printUsage(run, profile);
        conversion(run, deriveNames(profile, words));
        return 0;
    } catch (const RunEnd& end) {
        return end.status;
    } catch (const IoFailure& failure) {
        return reportRuntimeError(run, failure);
    } catch (const std::bad_alloc&) {
        return reportRuntimeError(run, {ERROR_NO_MEMORY, IoRole::Memory, IoOperation::Allocate});
    }
}

int programMain(int argc, char** argv, const ProgramProfile& profile, Conversion conversion) {
    sys::installInterruptExit(EXIT_INTERRUPTED);
    sys::ignoreWriteSignals();
    sys::setBinaryStandardOutput();
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return runProgram(profile, arguments, Console{}, conversion);
}

}  // namespace frontend
