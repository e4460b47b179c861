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
    // A character is a code point where the whole path is valid UTF-8, else a byte.
};

struct FileNames {
    std::string inputName;
    std::string outputName;
};

PathParts splitPath(std::string_view path);

// dir + name + ext, with defaultExt standing in for an empty ext.
std::string resolveName(std::string_view dir, std::string_view name, std::string_view ext,
                        std::string_view defaultExt);

// The words of the program's arguments: each argument is one word, blanks
// and other characters of code 0 to 32 inside it included (the shell, or on
// Windows the C runtime, has already split and unquoted the command line).
// Such characters at an argument's ends are dropped, and an argument left
// empty gives no word. Quotation marks that reach the program are ordinary.
std::vector<std::string> wordsOf(const std::vector<std::string>& arguments);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or codes
// above U+10FFFF).
bool isValidUtf8(std::string_view text);

// The input and output names from one or more words; words after the
// second are ignored.
FileNames deriveNames(const ProgramProfile& profile, const std::vector<std::string>& words);

}  // namespace frontend
