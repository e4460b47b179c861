// One whole tolvane run in process, as a fuzzer calls it: every way a run ends
// comes back as an exit status, with the console text captured, and nothing
// of one run carries into the next.
#include <gtest/gtest.h>

#include "frontend/program.hpp"
#include "support/cli.hpp"
#include "tolvane/aud_to_wav.hpp"

namespace {

using namespace testing_support;

int runTolvane(const std::vector<std::string>& arguments, std::string& console) {
    console.clear();
    return frontend::runProgram(frontend::TOLVANE_PROFILE, arguments, frontend::Console{&console},
                                tolvane::convertAudToWav);
}

TEST(TolvaneInProcess, EveryEndReturnsItsStatus) {
    TempDir dir;
    const std::string in = (dir / "T").string();
    std::string console;

    EXPECT_EQ(runTolvane({}, console), 1);
    EXPECT_EQ(console,
              tolvaneBanner() + lines({"Usage : TOLVANE fname[.AUD] [outname[.WAV]]", ""}));

    EXPECT_EQ(runTolvane({in}, console), 1);
    EXPECT_EQ(console, tolvaneBanner() + lines({"", "Error opening file : " + in + ".AUD", ""}));

    dir.write("T.AUD", audFile(8000, {{4, 16, KNOWN_CODES}, {9, 36, {0x12}}}));
    EXPECT_EQ(runTolvane({in}, console), 100);
    EXPECT_EQ(console, tolvaneBanner() + lines({"Runtime error 100 at 0001:0001."}));
}

TEST(TolvaneInProcess, EachRunStartsFromTheInitialState) {
    TempDir dir;
    const std::string in = (dir / "T").string();
    dir.write("T.AUD", audFile(8000, {{2, 8, {0x77, 0x77}}}));
    std::string console;
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(runTolvane({in}, console), 0);
        EXPECT_EQ(console, tolvaneBanner() + lines({"Done."}));
        const Bytes wav = dir.read("T.WAV");
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(Bytes(wav.begin(), wav.begin() + 44), wavHeader(8000, 8));
        EXPECT_EQ(samplesOf(wav, 44), firstOf(KNOWN_SAMPLES, 4));
    }
}

}  // namespace
