#pragma once
// What both fuzz harnesses share: a private working directory, one in-process
// run of a program on the fuzz input, and the invariants every run must keep
// whatever the input: one of the defined endings, the input's bytes unchanged,
// no file written but the named output; and the codec's check of its fast
// paths on the input's bytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/fatal.hpp"
#include "frontend/program.hpp"
#include "support/fixtures.hpp"

namespace fuzzing {

using testing_support::Bytes;

// How a run ended, as its console shows it.
enum class Ending { Done, Fatal, RuntimeError };

struct Outcome {
    int status = 0;
    Ending ending = Ending::Done;
    std::string message;             // the fatal message, or the runtime error line
    std::vector<std::string> lines;  // console lines between the banner and the ending
    bool outputExists = false;
    Bytes output;
};

// A directory of this process's own, made once and removed at exit.
const std::filesystem::path& workspace();

// Prints what broke and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fail(std::string_view what, std::string_view detail = {});
inline void require(bool condition, std::string_view what, std::string_view detail = {}) {
    if (!condition) fail(what, detail);
}

// Writes the input to inputName in the workspace, removes any old output, runs
// the program with the two full names and checks what holds for every run:
// the input is unchanged, the workspace holds no other file, the console is
// the banner, then CR LF lines, then "Done.", a fatal message between empty
// lines, or the runtime error report whose code is the exit status.
Outcome runOnce(const frontend::ProgramProfile& profile, frontend::Conversion conversion,
                const std::uint8_t* data, std::size_t size, const std::string& inputName,
                const std::string& outputName);

// The codec's fast paths against its plain serial ones on the input's bytes
// (at most the first 64 KiB): as code bytes, decoded by the plain
// step-by-step rule, the scalar and the AVX2 chunk decoder (where the CPU
// has it) and decodeChunk;
// as little-endian samples, encoded by encodeBlock block by block and by a
// parallel encoder with segments shorter than a block. Samples, code bytes
// and states must be the same.
void requireCodecPathsAgree(const std::uint8_t* data, std::size_t size);

// Full paths of names in the workspace.
std::string inWorkspace(const std::string& name);

}  // namespace fuzzing
