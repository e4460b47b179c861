// audkit: the modern companion of tolvane and meristo.

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "batch.hpp"
#include "command_line.hpp"
#include "decode.hpp"
#include "encode.hpp"
#include "platform/sys_file.hpp"
#include "platform/threads.hpp"
#include "info.hpp"
#include "temporaries.hpp"
#include "plan.hpp"
#include "repair.hpp"

namespace {

using namespace audkit;

Direction directionOf(Command command) {
    switch (command) {
        case Command::Encode: return Direction::Encode;
        case Command::Repair: return Direction::Repair;
        default: return Direction::Decode;
    }
}

// Text for standard output after the files' reports: whether it got there.
bool writeReport(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    endIfReaderGone(errno);
    return false;
}

int run(std::vector<std::string> arguments) {
    const Parsed parsed = parseCommandLine(std::move(arguments));
    if (!parsed.options) return parsed.status;
    const Options& options = *parsed.options;
    installInterruptHandlers();

    std::vector<PlannedFile> files;
    try {
        if (options.command == Command::Info) {
            for (const std::string& name : options.files) files.push_back({name, "", ""});
        } else {
            files = planFiles({directionOf(options.command), options.files, options.output,
                               options.recursive, options.replace, options.skipExisting});
        }
    } catch (const UsageError& error) {
        printUsageError(error.what(), commandName(options.command));
        return 2;
    }
    // decode of a WAV names its own output (x.wav): the refusal is that it
    // is no AUD file.
    if (options.command == Command::Decode)
        for (PlannedFile& file : files)
            if (file.refusal == "the output " + file.output + " is the input" &&
                kindOfFile(file.input) == FileKind::Sound)
                file.refusal = "not an AUD file (use audkit encode)";

    BatchOptions batch;
    batch.jobs = options.jobs ? options.jobs : platform::usableCores();
    batch.quiet = options.quiet;
    batch.skipExisting = options.skipExisting;
    ConvertFile convert;
    InfoTotals totals;
    const InfoRequest info{options.json, options.figure, options.totals ? &totals : nullptr};
    switch (options.command) {
        case Command::Info:
            convert = [&](const PlannedFile& file, unsigned) { return infoFile(file, info); };
            break;
        case Command::Decode:
            batch.doneWord = "converted";
            convert = [&](const PlannedFile& file, unsigned) {
                return decodeFile(file, options.replace);
            };
            break;
        case Command::Encode:
            batch.doneWord = "converted";
            convert = [&](const PlannedFile& file, unsigned threads) {
                return encodeFile(file, options.replace, threads, options.shape);
            };
            break;
        case Command::Repair:
            batch.doneWord = "done";
            convert = [&](const PlannedFile& file, unsigned) {
                return repairFile(file, options.replace, options.dryRun);
            };
            break;
    }
    const int status = runBatch(files, convert, batch);
    if (options.totals && !writeReport(totals.text(options.figure))) return 1;
    return status;
}

}  // namespace

// On Windows the wide arguments, which hold every name the host allows.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    // Before any file of audkit's own is opened, so that none of them becomes
    // a standard descriptor that was closed. Where one cannot be held, the
    // status alone tells: the console may be what is missing.
    if (platform::sys::holdStandardDescriptors() != 0) return 1;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(platform::sys::argumentText(argv[i]));
    return run(std::move(arguments));
}
