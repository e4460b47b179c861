#pragma once
// Console lines: to standard output, each ending in CR LF. An in-process run
// (a test, a fuzzer) collects them in a string instead.

#include <string>
#include <string_view>

namespace frontend {

struct Console {
    std::string* capture = nullptr;
};

// Writes text as it stands; a failed write throws platform::IoFailure, an interrupt platform::Interrupted.
void writeConsole(Console& console, std::string_view text);

}  // namespace frontend
