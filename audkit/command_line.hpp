#pragma once
// audkit's command line: the command, its options and its files.

#include <optional>
#include <string>
#include <vector>

#include "info.hpp"
#include "plan.hpp"
#include "sound_shape.hpp"

namespace audkit {

enum class Command { Info, Decode, Encode, Repair };

struct Options {
    Command command = Command::Info;
    std::vector<std::string> files;
    std::optional<std::string> output;     // -o
    bool recursive = false;                // -r
    bool replace = false;                  // -f
    bool skipExisting = false;             // -n
    unsigned jobs = 0;                     // -j; 0: the cores the process may use
    bool quiet = false;                    // -q
    bool json = false;                     // info --json
    SoundShape shape;                      // encode --channel, --rate
    bool dryRun = false;                   // repair --dry-run
    InfoFigure figure = InfoFigure::None;  // info -D, -r, -s
    bool totals = false;                   // info -T
};

// The parse of a command line: options to run, or a status to end with at
// once (0 after --help or --version, 2 after a usage error), the text
// printed already. Usage errors are said in audkit's words: an unknown
// command or option named, an option's value and its range ("-j takes 1 to
// 1024, not '0'"); a name that begins with - goes after --.
struct Parsed {
    std::optional<Options> options;
    int status = 0;
};

Parsed parseCommandLine(std::vector<std::string> arguments);

// The command's name on the command line ("decode").
const char* commandName(Command command);

// A usage error on standard error: "audkit: TEXT" and where to find help,
// that of command where it is not empty.
void printUsageError(const std::string& text, const std::string& command);

}  // namespace audkit
