#pragma once
// From the command line to the two file names a run works on.

#include <string>
#include <string_view>
#include <vector>

#include "frontend/profile.hpp"

namespace frontend {

struct PathParts {
    std::string dir;   // up to and including the last '\', ':' or '/'
    std::string name;  // at most 8 characters
    std::string ext;   // at most 4 characters, starting with its '.' when not empty
};

struct FileNames {
    std::string inputName;
    std::string outputName;
};

PathParts splitPath(std::string_view path);

// dir + name + ext, with defaultExt standing in for an empty ext.
std::string resolveName(std::string_view dir, std::string_view name, std::string_view ext,
                        std::string_view defaultExt);

// The words of a command line: runs of characters above code 32. There is no
// quoting; every code from 0 to 32 separates words.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// The program's arguments joined by single blanks, as one command line.
std::string joinArguments(const std::vector<std::string>& arguments);

// The input and output names from one or more words; words after the
// second are ignored.
FileNames deriveNames(const ProgramProfile& profile, const std::vector<std::string>& words);

}  // namespace frontend
