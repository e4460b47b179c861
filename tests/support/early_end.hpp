#pragma once
// The rows of a program's table of early ends, and the one check they all
// get: the console after the banner, the exit status, and the files left —
// everything there before the run unchanged, and nothing new but the one
// output a row names.

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/cli.hpp"

namespace testing_support {

struct LeftFile {
    std::string name;
    Bytes bytes;
};

struct EarlyEnd {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, Bytes>> files;  // written before the run
    std::vector<std::string> console;                  // after the banner
    int status;
    std::optional<LeftFile> left;               // the one new file, none when the run makes none
    std::vector<std::string> directories = {};  // made before the files are written
};

// Keeps test names and failure lines short.
inline void PrintTo(const EarlyEnd& c, std::ostream* os) { *os << c.what; }

// Runs program as the row says and checks all it leaves; returns the run.
ProgramRun expectEarlyEnd(const EarlyEnd& c, const std::string& program, const std::string& banner);

}  // namespace testing_support
