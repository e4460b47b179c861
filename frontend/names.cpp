/*
 * Turns command-line arguments into the input and output file names of a run. wordsOf trims the
 * arguments, then deriveNames splits each name with splitPath and puts it together again with
 * resolveName, which fills in a default extension. Base names and extensions are cut to a fixed
 * length, while directories are kept whole. Nothing here touches the file system or keeps state.
 */
#include "frontend/names.hpp"

namespace frontend {

namespace {

constexpr std::size_t NAME_MAX_CHARS = 8;
// Counts the dot, so three characters of the extension itself remain.
constexpr std::size_t EXT_MAX_CHARS = 4;

bool isSeparator(char c) { return c == '\\' || c == ':' || c == '/'; }

// Without the cast, bytes from 0x80 up would be negative where char is signed and would pass as
// blanks.
bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The first maxChars characters of text; a character is a code point when
// byCodePoint (text is valid UTF-8), else a byte.
std::string_view firstChars(std::string_view text, std::size_t maxChars, bool byCodePoint) {
    if (!byCodePoint) return text.substr(0, maxChars);
    std::size_t end = 0;
    for (std::size_t chars = 0; chars < maxChars && end < text.size(); ++chars) {
        // Steps over the lead byte, then over its continuation bytes, so a cut never falls inside
        // a character.
        ++end;
        while (end < text.size() && isContinuation(static_cast<unsigned char>(text[end]))) ++end;
    }
    return text.substr(0, end);
}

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
    // The first dot after the directory splits the name, not the last: "dir/longfilename.tar.gz"
    // gives "dir/", "longfile" and ".tar".
    const std::size_t dot = rest.find('.');
    // Judged on the whole path, so an invalid byte in the directory also makes the name and
    // extension count by bytes.
    const bool byCodePoint = isValidUtf8(path);
    parts.name = std::string(firstChars(rest.substr(0, dot), NAME_MAX_CHARS, byCodePoint));
    if (dot != std::string_view::npos)
        parts.ext = std::string(firstChars(rest.substr(dot), EXT_MAX_CHARS, byCodePoint));
    return parts;
}

std::string resolveName(std::string_view dir, std::string_view name, std::string_view ext,
                        std::string_view defaultExt) {
    std::string resolved;
    resolved.reserve(dir.size() + name.size() + ext.size() + defaultExt.size());
    // A lone "." counts as an extension, so "song." gets no default.
    resolved.append(dir).append(name).append(ext.empty() ? defaultExt : ext);
    return resolved;
}

std::vector<std::string> wordsOf(const std::vector<std::string>& arguments) {
    std::vector<std::string> words;
    for (const std::string& argument : arguments) {
        std::size_t start = 0;
        std::size_t end = argument.size();
        while (start < end && isBlankOrControl(argument[start])) ++start;
        while (end > start && isBlankOrControl(argument[end - 1])) --end;
        // An argument of nothing but blanks is dropped and does not count as a word; blanks inside
        // one stay.
        if (end > start) words.push_back(argument.substr(start, end - start));
    }
    return words;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t code;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid, and this check keeps the loop
        // below in bounds.
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (!isContinuation(next)) return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Rejects overlong forms: E0 80 80 decodes to 0, below the 0x800 that three bytes must
        // reach.
        const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

FileNames deriveNames(const ProgramProfile& profile, const std::vector<std::string>& words) {
    // Needs at least one word, as at() throws otherwise; words after the second are ignored.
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
