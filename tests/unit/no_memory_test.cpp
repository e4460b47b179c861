// A run that cannot have its buffers ends in the runtime error report 203 and
// leaves exactly the output's header in the file: the buffers are allocated
// right after it, whichever of them fails.
#include <gtest/gtest.h>

#include <new>

#include "audformat/aud_writer.hpp"
#include "frontend/program.hpp"
#include "platform/threads.hpp"
#include "meristo/wav_to_aud.hpp"
#include "support/cli.hpp"
#include "support/signals.hpp"
#include "tolvane/aud_to_wav.hpp"

namespace {

using namespace testing_support;

// The allocation that fails: the first, second, ... of the run.
int allocationsLeft = 0;

std::unique_ptr<std::uint8_t[]> failingAllocation(std::size_t bytes) {
    if (allocationsLeft-- == 0) throw std::bad_alloc();
    return frontend::allocateBuffer(bytes);
}

struct NoMemoryCase {
    const char* what;
    const frontend::ProgramProfile* profile;
    frontend::Conversion conversion;
    std::string input, output;
    Bytes inputBytes;
    Bytes header;  // all the output holds
    int buffers;   // allocations the run makes
};

void PrintTo(const NoMemoryCase& c, std::ostream* os) { *os << c.what; }

std::vector<NoMemoryCase> cases() {
    return {
        {"tolvane", &frontend::TOLVANE_PROFILE, tolvane::convertAudToWav, "T.AUD", "T.WAV",
         audFile(11025, {{512, 2048, {}}, {100, 400, {}}}), wavHeader(11025, 2448), 3},
        // Large enough to be written behind: two more output buffers.
        {"tolvaneThreaded", &frontend::TOLVANE_PROFILE, tolvane::convertAudToWav, "T.AUD", "T.WAV",
         audFile(11025, std::vector<AudChunk>(2100, AudChunk{512, 2048, {}})),
         wavHeader(11025, 2100 * 2048), 5},
        {"meristo", &frontend::MERISTO_PROFILE, meristo::convertWavToAud, "M.WAV", "M.AUD",
         wavFile(22050, std::vector<std::int16_t>(3000, 77)), audHeader(22050, 0, 0), 4},
        // Long enough for the compute threads, which take no run buffer: the
        // same four, the two files' and the window's samples and codes.
        {"meristoLarge", &frontend::MERISTO_PROFILE, meristo::convertWavToAud, "M.WAV", "M.AUD",
         wavFile(22050, whiteNoise(platform::PARALLEL_MIN_SAMPLES)), audHeader(22050, 0, 0), 4},
        // More than a window: the codes of two windows.
        {"meristoManyWindows", &frontend::MERISTO_PROFILE, meristo::convertWavToAud, "M.WAV",
         "M.AUD", wavFile(22050, whiteNoise(aud::DEFAULT_PARALLEL_WINDOW + 1)),
         audHeader(22050, 0, 0), 5},
    };
}

class NoMemory : public ::testing::TestWithParam<NoMemoryCase> {};

TEST_P(NoMemory, EndsIn203WithExactlyTheHeader) {
    const NoMemoryCase& c = GetParam();
    for (int failing = 0; failing < c.buffers; ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing + 1) + " fails");
        TempDir dir;
        dir.write(c.input, c.inputBytes);
        std::string console;
        allocationsLeft = failing;
        const int status =
            frontend::runProgram(*c.profile, {(dir / c.input).string()},
                                 frontend::Console{&console}, c.conversion, failingAllocation);
        EXPECT_EQ(status, 203);
        const std::string banner =
            c.profile == &frontend::TOLVANE_PROFILE ? tolvaneBanner() : meristoBanner();
        EXPECT_EQ(console, banner + lines({"Runtime error 203 at 0004:0006."}));
        EXPECT_EQ(dir.read(c.output), c.header);
        EXPECT_EQ(dir.read(c.input), c.inputBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, NoMemory, ::testing::ValuesIn(cases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

}  // namespace
