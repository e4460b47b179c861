#pragma once
// Many files on -j threads. Each file's report (its data for standard output,
// its warnings, its failure) is printed once it and every file before it are
// done, so the lines come in the order the files were given, whatever order
// they finish in. On a terminal, one progress line on standard error.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plan.hpp"

namespace audkit {

struct FileReport {
    bool ok = true;
    std::string data;                   // for standard output (info)
    std::vector<std::string> warnings;  // each the text after "warning: "
    std::vector<std::string> notes;     // what was done (repair), not shown with -q
    std::string failure;                // the reason, when !ok
    bool skipped = false;               // -n: its output existed
};

inline FileReport failedWith(std::string reason) {
    FileReport report;
    report.ok = false;
    report.failure = std::move(reason);
    return report;
}

// The most files converted at once (-j): one thread each, and one slot each
// among the temporaries (interrupts.cpp).
inline constexpr unsigned MAX_JOBS = 1024;

struct BatchOptions {
    unsigned jobs = 1;  // threads converting files at once
    bool quiet = false;
    // The closing line's counts for more than one file ("converted",
    // "repaired"); empty for none.
    std::string doneWord;
    // -n: an output that exists, or appears while its file converts, counts
    // as done ("skipped"), not as a failure.
    bool skipExisting = false;
};

// What converts one file; threads: the threads it may use for itself.
using ConvertFile = std::function<FileReport(const PlannedFile& file, unsigned threads)>;

// Runs convert over every file that is not refused and prints the reports;
// returns the exit status: 0 when every file converted, 1 when any failed.
// An interrupt ends the process from here, by the signal, once every
// temporary is removed.
int runBatch(const std::vector<PlannedFile>& files, const ConvertFile& convert,
             const BatchOptions& options);

// The line for a message about name: "audkit: NAME: text".
std::string messageLine(const std::string& name, const std::string& text);

}  // namespace audkit
