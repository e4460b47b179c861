#pragma once
// Which files a command converts and where each output goes: the names as
// given, nothing cut; the output is the input's name with its last extension
// replaced, beside the input or under -o.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolrules/output_names.hpp"

namespace audkit {

// A command line that asks for something that cannot be done: status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PlanRequest {
    Direction direction = Direction::Decode;
    std::vector<std::string> inputs;    // as given; "-" for standard input
    std::optional<std::string> output;  // -o
    bool recursive = false;             // -r
    bool replace = false;               // -f
    bool skipExisting = false;          // -n
};

// One file of the run: what to convert and where to, or why it is refused.
struct PlannedFile {
    std::string input;
    std::string output;
    std::string refusal;       // empty when the file is to be converted
    bool makeParents = false;  // the output's directory may need to be made (-o DIR)
    bool skip = false;         // -n and the output exists: done already
};

// Every file of the run in the order given (a directory's files sorted by
// name). Throws UsageError for -o FILE with more than one input, and for
// standard input or output where it cannot serve.
std::vector<PlannedFile> planFiles(const PlanRequest& request);

}  // namespace audkit
