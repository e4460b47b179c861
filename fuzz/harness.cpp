#include "harness.hpp"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

namespace fuzzing {

namespace {

std::filesystem::path makeWorkspace() {
    // Memory-backed when the host has it: the bomb inputs write megabytes per run.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "audfuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail("cannot make the workspace", pattern);
    return pattern;
}

std::filesystem::path* workspacePath = nullptr;

extern "C" void removeWorkspace() {
    std::error_code ignored;
    if (workspacePath != nullptr) std::filesystem::remove_all(*workspacePath, ignored);
}

std::vector<std::string> splitConsole(const std::string& console) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < console.size()) {
        const std::size_t end = console.find("\r\n", start);
        require(end != std::string::npos, "console text does not end in CR LF", console);
        const std::string line = console.substr(start, end - start);
        require(line.find_first_of("\r\n") == std::string::npos, "bare CR or LF in a line", line);
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

bool isRuntimeErrorLine(std::string_view line, int status) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "Runtime error %03d at ", status);
    if (line.substr(0, 21) != expected || line.size() != 31 || line[25] != ':' || line[30] != '.')
        return false;
    for (std::size_t i : {21u, 22u, 23u, 24u, 26u, 27u, 28u, 29u}) {
        const char c = line[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

}  // namespace

const std::filesystem::path& workspace() {
    if (workspacePath == nullptr) {
        workspacePath = new std::filesystem::path(makeWorkspace());
        std::atexit(removeWorkspace);
    }
    return *workspacePath;
}

std::string inWorkspace(const std::string& name) { return (workspace() / name).string(); }

void fail(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "\n*** invariant broken: %.*s\n%.*s\n", static_cast<int>(what.size()),
                 what.data(), static_cast<int>(detail.size()), detail.data());
    std::abort();
}

void writeFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    require(static_cast<bool>(out), "cannot write", path.string());
}

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    require(static_cast<bool>(in), "cannot read", path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Outcome runOnce(const frontend::ProgramProfile& profile, frontend::Conversion conversion,
                const std::uint8_t* data, std::size_t size, const std::string& inputName,
                const std::string& outputName) {
    const std::filesystem::path inputPath = workspace() / inputName;
    const std::filesystem::path outputPath = workspace() / outputName;
    writeFile(inputPath, data, size);
    std::error_code ignored;
    std::filesystem::remove(outputPath, ignored);

    std::string console;
    Outcome outcome;
    outcome.status = frontend::runProgram(profile, {inputPath.string(), outputPath.string()},
                                          frontend::Console{&console}, conversion);

    require(readFile(inputPath) == Bytes(data, data + size), "the input was changed");
    for (const auto& entry : std::filesystem::directory_iterator(workspace())) {
        const std::string name = entry.path().filename().string();
        require(name == inputName || name == outputName, "a file nobody named was written", name);
    }
    outcome.outputExists = std::filesystem::exists(outputPath);
    if (outcome.outputExists) outcome.output = readFile(outputPath);

    std::vector<std::string> lines = splitConsole(console);
    require(lines.size() >= 3, "no banner and ending", console);
    require(lines[0].substr(0, profile.name.size() + 5) == std::string(profile.name) + " V1.1" &&
                lines[1].empty(),
            "the banner is not first", console);
    std::size_t bodyEnd = lines.size();
    if (outcome.status == 0) {
        require(lines.back() == "Done.", "status 0 without \"Done.\"", console);
        outcome.ending = Ending::Done;
        bodyEnd -= 1;
    } else if (outcome.status == frontend::EXIT_FATAL) {
        require(lines.size() >= 5 && lines[lines.size() - 1].empty() &&
                    lines[lines.size() - 3].empty() && !lines[lines.size() - 2].empty(),
                "status 1 without a fatal message between empty lines", console);
        outcome.ending = Ending::Fatal;
        outcome.message = lines[lines.size() - 2];
        bodyEnd -= 3;
    } else {
        require(outcome.status > 1 && outcome.status < 255, "exit status out of range",
                std::to_string(outcome.status));
        require(isRuntimeErrorLine(lines.back(), outcome.status),
                "no runtime error report for the exit status", console);
        outcome.ending = Ending::RuntimeError;
        outcome.message = lines.back();
        bodyEnd -= 1;
    }
    outcome.lines.assign(lines.begin() + 2, lines.begin() + static_cast<std::ptrdiff_t>(bodyEnd));
    return outcome;
}

}  // namespace fuzzing
