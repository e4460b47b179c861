#pragma once
// audkit's command line: the command, its options and its files.

#include <optional>
#include <string>
#include <vector>

#include "plan.hpp"

namespace audkit {

enum class Command { Info, Decode, Encode, Repair };

struct Options {
    Command command = Command::Info;
    std::vector<std::string> files;
    std::optional<std::string> output;  // -o
    bool recursive = false;             // -r
    bool replace = false;               // -f
    unsigned jobs = 0;                  // -j; 0: the cores the process may use
    bool quiet = false;                 // -q
    bool json = false;                  // info --json
};

// The parse of a command line: options to run, or a status to end with at
// once (0 after --help or --version, 2 after a usage error), the text
// printed already.
struct Parsed {
    std::optional<Options> options;
    int status = 0;
};

Parsed parseCommandLine(std::vector<std::string> arguments);

}  // namespace audkit
