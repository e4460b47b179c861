#include "frontend/names.hpp"

namespace frontend {

namespace {

constexpr std::size_t NAME_MAX_CHARS = 8;
constexpr std::size_t EXT_MAX_CHARS = 4;

bool isSeparator(char c) { return c == '\\' || c == ':' || c == '/'; }

}  // namespace

PathParts splitPath(std::string_view path) {
    std::size_t restStart = 0;
    for (std::size_t i = path.size(); i > 0; --i) {
        if (isSeparator(path[i - 1])) {
            restStart = i;
            break;
        }
    }
    PathParts parts;
    parts.dir = std::string(path.substr(0, restStart));
    const std::string_view rest = path.substr(restStart);
    const std::size_t dot = rest.find('.');
    parts.name = std::string(rest.substr(0, dot).substr(0, NAME_MAX_CHARS));
    if (dot != std::string_view::npos) parts.ext = std::string(rest.substr(dot, EXT_MAX_CHARS));
    return parts;
}

std::string resolveName(std::string_view dir, std::string_view name, std::string_view ext,
                        std::string_view defaultExt) {
    std::string resolved;
    resolved.reserve(dir.size() + name.size() + ext.size() + defaultExt.size());
    resolved.append(dir).append(name).append(ext.empty() ? defaultExt : ext);
    return resolved;
}

std::vector<std::string> splitCommandLine(std::string_view commandLine) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < commandLine.size()) {
        while (i < commandLine.size() && static_cast<unsigned char>(commandLine[i]) <= 32) ++i;
        const std::size_t start = i;
        while (i < commandLine.size() && static_cast<unsigned char>(commandLine[i]) > 32) ++i;
        if (i > start) words.emplace_back(commandLine.substr(start, i - start));
    }
    return words;
}

std::string joinArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) line += ' ';
        line += arguments[i];
    }
    return line;
}

FileNames deriveNames(const ProgramProfile& profile, const std::vector<std::string>& words) {
    const PathParts input = splitPath(words.at(0));
    FileNames names;
    names.inputName = resolveName(input.dir, input.name, input.ext, profile.inputDefaultExt);
    if (words.size() >= 2) {
        const PathParts output = splitPath(words[1]);
        names.outputName =
            resolveName(output.dir, output.name, output.ext, profile.outputDefaultExt);
    } else {
        // Beside the input, under its base name, always with the default extension.
        names.outputName = resolveName(input.dir, input.name, "", profile.outputDefaultExt);
    }
    return names;
}

}  // namespace frontend
