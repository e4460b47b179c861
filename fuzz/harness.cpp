/*
 * Judges a fuzzed run by what it leaves behind, and holds the fast ADPCM codec paths to serial
 * references. A run goes through the workspace: the input is written there, the program runs
 * in-process, then the files are checked and the console text is parsed into an Outcome. The codec
 * check needs no files and takes the same bytes first as codes, then as samples. A broken rule
 * ends in an abort, so an Outcome that is returned has passed the checks. The workspace path and
 * one parallel encoder are made on first use and kept for later inputs.
 */
#include "harness.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "audformat/adpcm_decode.hpp"
#include "audformat/adpcm_encode.hpp"
#include "audformat/adpcm_parallel.hpp"
#include "audformat/byte_order.hpp"
#include "support/fixtures.hpp"
#include "decode_kernels.hpp"

namespace fuzzing {

namespace {

std::filesystem::path makeWorkspace() {
    // Memory-backed when the host has it: the bomb inputs write megabytes per run.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "audfuzz-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so the string must be writable and afterwards holds
    // the directory's real name.
    if (mkdtemp(pattern.data()) == nullptr) fail("cannot make the workspace", pattern);
    return pattern;
}

// A plain pointer that is never deleted, so the path is still there when the exit handler reads
// it.
std::filesystem::path* workspacePath = nullptr;

// Takes the error-code overload because an exception must not leave an exit handler. An abort runs
// no exit handlers, so after a broken invariant the directory and its files stay.
extern "C" void removeWorkspace() {
    std::error_code ignored;
    if (workspacePath != nullptr) std::filesystem::remove_all(*workspacePath, ignored);
}

// Returns the lines without their CR LF; empty lines are kept, and an empty console gives no
// lines. "a\r\n\r\n" becomes "a" and "".
std::vector<std::string> splitConsole(const std::string& console) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < console.size()) {
        const std::size_t end = console.find("\r\n", start);
        require(end != std::string::npos, "console text does not end in CR LF", console);
        const std::string line = console.substr(start, end - start);
        // The search stops at the first CR LF pair, so a CR or LF found before it stands alone.
        require(line.find_first_of("\r\n") == std::string::npos, "bare CR or LF in a line", line);
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// The fixed part takes 21 characters with a three-digit status, 2 giving "002". Four hex digits, a
// colon, four hex digits and a full stop make 31. The length is tested before single characters
// are read, so a short line is refused without reading past its end.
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

// As samples this is 32768, the maximum the parallel encoder below is created for; raising one
// without the other would make it refuse long inputs.
constexpr std::size_t CODEC_CHECK_BYTES = 64 * 1024;
// Must stay even: two samples share a code byte, so each block then starts on a byte of its own.
constexpr std::size_t FUZZ_BLOCK = 16;

std::string stateText(const aud::AdpcmState& state) {
    return std::to_string(state.stepIndex) + "/" + std::to_string(state.predictor);
}

void requireSameDecoding(const std::vector<std::int16_t>& expected,
                         const aud::AdpcmState& expectedState, const std::uint8_t* pcm,
                         const aud::AdpcmState& state, std::string_view who) {
    for (std::size_t i = 0; i < expected.size(); ++i)
        require(aud::load16(pcm + 2 * i) == static_cast<std::uint16_t>(expected[i]), who,
                "sample " + std::to_string(i));
    require(state == expectedState, who, stateText(state) + " for " + stateText(expectedState));
}

// The reference steps through the codes one at a time, low nibble before high; code byte 0x21
// gives the sample of code 1, then that of code 2.
void requireDecodersAgree(const std::uint8_t* codes, std::size_t n, aud::AdpcmState start) {
    aud::AdpcmState expectedState = start;
    std::vector<std::int16_t> expected(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        expected[2 * i] = aud::reconstruct(expectedState, codes[i] & 0x0F);
        expected[2 * i + 1] =
            aud::reconstruct(expectedState, static_cast<std::uint8_t>(codes[i] >> 4));
    }
    std::vector<std::uint8_t> pcm(4 * n);
    const auto check = [&](auto decode, std::string_view who) {
        aud::AdpcmState state = start;
        // Wipes the previous decoder's output, which would otherwise hide samples that this one
        // failed to write.
        std::fill(pcm.begin(), pcm.end(), std::uint8_t{0xA5});
        decode(state);
        requireSameDecoding(expected, expectedState, pcm.data(), state, who);
    };
    check([&](aud::AdpcmState& s) { aud::decodeToPcmScalar(codes, n, s, pcm.data()); },
          "the scalar decoder differs from the plain rule");
#if AUDFORMAT_HAS_AVX2_DECODER
    // Being compiled in is not enough: on a CPU without AVX2 these instructions would fault.
    if (aud::cpuHasAvx2())
        check([&](aud::AdpcmState& s) { aud::decodeToPcmAvx2(codes, n, s, pcm.data()); },
              "the AVX2 decoder differs from the plain rule");
#endif
    // decodeChunk delivers 16-bit samples instead of PCM bytes, so it is compared here and not
    // through the lambda.
    aud::AdpcmState state = start;
    std::vector<std::int16_t> samples(2 * n);
    testing_support::mustBeOk(aud::decodeChunk(codes, n, state, samples.data()));
    require(samples == expected && state == expectedState,
            "decodeChunk differs from the plain rule");
}

void requireEncodersAgree(const std::uint8_t* bytes, std::size_t n, aud::AdpcmState start) {
    // Blocks of 16 samples and segments of 34, so that segment boundaries
    // fall at every even offset within a block.
    static const std::unique_ptr<aud::ParallelEncoder> parallel =
        aud::ParallelEncoder::create(CODEC_CHECK_BYTES / 2, FUZZ_BLOCK, {3, 34});
    require(parallel != nullptr, "no parallel encoder");

    std::vector<std::int16_t> samples(n);
    for (std::size_t i = 0; i < n; ++i)
        samples[i] = static_cast<std::int16_t>(aud::load16(bytes + 2 * i));
    const std::size_t blocks = (n + FUZZ_BLOCK - 1) / FUZZ_BLOCK;
    std::vector<std::uint8_t> expected((n + 1) / 2);
    std::vector<aud::AdpcmState> expectedStates(blocks);
    aud::AdpcmState expectedState = start;
    // The state runs on from block to block, and its value after each is kept for comparison. With
    // 35 samples there are 3 blocks, the last of 3 samples, and 18 code bytes; block 1 starts at
    // sample 16, which is byte 8.
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t from = b * FUZZ_BLOCK;
        testing_support::mustBeOk(aud::encodeBlock(samples.data() + from,
                                                   std::min(FUZZ_BLOCK, n - from), expectedState,
                                                   expected.data() + from / 2));
        expectedStates[b] = expectedState;
    }
    std::vector<std::uint8_t> codes(expected.size(), 0xA5);
    // A step index of -1 lies outside the table's 0 to 88, so a block state left unwritten shows
    // up as a difference.
    std::vector<aud::AdpcmState> states(blocks, aud::AdpcmState{-1, -1});
    aud::AdpcmState state = start;
    require(parallel->encode(samples.data(), n, state, codes.data(), states.data()) ==
                aud::Status::Ok,
            "the parallel encoder refused a run within its maximum");
    require(codes == expected, "the parallel encoder's codes differ from encodeBlock's");
    require(states == expectedStates,
            "the parallel encoder's block states differ from encodeBlock's");
    require(state == expectedState, "the parallel encoder's end state differs from encodeBlock's",
            stateText(state) + " for " + stateText(expectedState));
}

}  // namespace

void requireCodecPathsAgree(const std::uint8_t* data, std::size_t size) {
    const std::size_t n = std::min(size, CODEC_CHECK_BYTES);
    // A start state from the first bytes, so that the corpus reaches every one.
    const aud::AdpcmState start =
        n >= 3 ? aud::AdpcmState{static_cast<std::int16_t>(data[0] % 89),
                                 static_cast<std::int16_t>(aud::load16(data + 1))}
               : aud::AdpcmState{};
    requireDecodersAgree(data, n, start);
    // Two bytes make one sample, so an odd last byte is checked only as a code.
    requireEncodersAgree(data, n / 2, start);
}

const std::filesystem::path& workspace() {
    // The test is not synchronised, so the first call must not race with another.
    if (workspacePath == nullptr) {
        workspacePath = new std::filesystem::path(makeWorkspace());
        std::atexit(removeWorkspace);
    }
    return *workspacePath;
}

std::string inWorkspace(const std::string& name) { return (workspace() / name).string(); }

// A string_view need not end in a NUL, hence the explicit lengths.
void fail(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "\n*** invariant broken: %.*s\n%.*s\n", static_cast<int>(what.size()),
                 what.data(), static_cast<int>(detail.size()), detail.data());
    std::abort();
}

Outcome runOnce(const frontend::ProgramProfile& profile, frontend::Conversion conversion,
                const std::uint8_t* data, std::size_t size, const std::string& inputName,
                const std::string& outputName) {
    const std::filesystem::path inputPath = workspace() / inputName;
    const std::filesystem::path outputPath = workspace() / outputName;
    testing_support::writeFile(inputPath, Bytes(data, data + size));
    // An output left by an earlier input would pass for this run's own. The two names must differ,
    // or this would delete the input just written.
    std::error_code ignored;
    std::filesystem::remove(outputPath, ignored);

    std::string console;
    Outcome outcome;
    outcome.status = frontend::runProgram(profile, {inputPath.string(), outputPath.string()},
                                          frontend::Console{&console}, conversion);

    require(testing_support::readFile(inputPath) == Bytes(data, data + size),
            "the input was changed");
    for (const auto& entry : std::filesystem::directory_iterator(workspace())) {
        const std::string name = entry.path().filename().string();
        require(name == inputName || name == outputName, "a file nobody named was written", name);
    }
    outcome.outputExists = std::filesystem::exists(outputPath);
    if (outcome.outputExists) outcome.output = testing_support::readFile(outputPath);

    std::vector<std::string> lines = splitConsole(console);
    require(lines.size() >= 3, "no banner and ending", console);
    // The 8 is the length of " V1.1   "; whatever follows on the banner line is not checked.
    require(lines[0].substr(0, profile.name.size() + 8) == std::string(profile.name) + " V1.1   " &&
                lines[1].empty(),
            "the banner is not first", console);
    std::size_t bodyEnd = lines.size();
    if (outcome.status == 0) {
        require(lines.back() == "Done.", "status 0 without \"Done.\"", console);
        outcome.ending = Ending::Done;
        bodyEnd -= 1;
    } else if (outcome.status == frontend::EXIT_FATAL) {
        // Five lines are the least here: banner, empty line, then the message between its two
        // empty lines. The message is thus the last line but one.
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
    // Drops the banner and its empty line in front and the ending behind. The minimum line counts
    // above keep bodyEnd at 2 or more, so the range is valid and may be empty: a fatal run of 6
    // lines has bodyEnd 3 and leaves one.
    outcome.lines.assign(lines.begin() + 2, lines.begin() + static_cast<std::ptrdiff_t>(bodyEnd));
    return outcome;
}

}  // namespace fuzzing
