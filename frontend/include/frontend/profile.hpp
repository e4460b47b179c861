#pragma once
// What differs between the two programs' command lines.

#include <string_view>

namespace frontend {

struct ProgramProfile {
    std::string_view name;
    std::string_view inputDefaultExt;
    std::string_view outputDefaultExt;
    std::string_view usageLine;
    std::string_view notice;  // printed after the version in the banner
};

extern const ProgramProfile TOLVANE_PROFILE;
extern const ProgramProfile MERISTO_PROFILE;

}  // namespace frontend
