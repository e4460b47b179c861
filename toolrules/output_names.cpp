/*
 * Works on names alone: it derives an output's name from its input's, and tells whether a file's
 * extension is among those wanted. Both go by the same notion of the last extension, found by
 * extensionStart.
 */
#include "toolrules/output_names.hpp"

#include <algorithm>
#include <filesystem>

#include "toolrules/paths.hpp"

namespace audkit {

namespace {

// Plain ASCII ranges, independent of the locale: the bytes of a multi-byte UTF-8 character lie
// outside them and pass unchanged.
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

char lowered(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// The last extension of a file name: from its last dot on, unless that dot
// starts the name (".profile" has none).
std::string::size_type extensionStart(const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::string::npos;
    return dot;
}

}  // namespace

std::string outputNameFor(const std::string& input, Direction direction) {
    const std::string wanted = direction == Direction::Decode ? ".wav" : ".aud";
    const std::filesystem::path path = toPath(input);
    // Only the last path component is searched, so a dot in a directory's name is not taken for an
    // extension.
    const std::string fileName = fromPath(path.filename());
    const auto start = extensionStart(fileName);
    std::string base = fileName;
    std::string extension;
    if (start != std::string::npos) {
        base = fileName.substr(0, start);
        extension = fileName.substr(start + 1);
    }
    // Needs at least one upper case letter and no lower case one: "A.AUD" decodes to "A.WAV",
    // while "a.Aud", "a.001" and a name without extension get ".wav".
    const bool upper = std::any_of(extension.begin(), extension.end(), isUpper) &&
                       std::none_of(extension.begin(), extension.end(), isLower);
    std::string replaced = wanted;
    if (upper)
        std::transform(replaced.begin(), replaced.end(), replaced.begin(),
                       [](char c) { return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c; });
    return fromPath(path.parent_path() / toPath(base + replaced));
}

bool takesExtension(const std::string& name, const std::vector<std::string>& extensions) {
    const auto start = extensionStart(name);
    if (start == std::string::npos) return false;
    std::string extension = name.substr(start + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), lowered);
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

}  // namespace audkit
