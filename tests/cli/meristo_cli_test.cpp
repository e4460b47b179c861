#include <gtest/gtest.h>

#include <sched.h>

#include <string>
#include <vector>

#include "platform/threads.hpp"
#include "audformat/aud_writer.hpp"
#include "support/cli.hpp"
#include "support/audkit.hpp"
#include "support/audkit.hpp"
#include "support/library_agreement.hpp"
#include "support/signals.hpp"

namespace {

using namespace testing_support;

struct ConvertCase {
    const char* what;
    Bytes wav;
    std::uint16_t sampleRate;
    Samples encoded;  // the samples the AUD file must hold, before any doubling
    std::vector<AudChunkSizes> chunks;
    std::uint32_t dataSize;
    std::uint32_t outSize;
};

std::vector<ConvertCase> convertCases() {
    const Samples s100 = scattered(100);
    const Samples s1027 = scattered(1027);
    const Samples s1 = scattered(1);
    const Samples s300 = scattered(300);
    // A data chunk of odd size 3: one whole sample and a lone byte, then its pad byte.
    Bytes oddData = pcmOf(s1);
    oddData.push_back(0x7F);
    return {
        {"canonical44ByteHeader", wavFile(22050, s100), 22050, s100, {{50, 200}}, 58, 200},
        {"blockAndThreeSamples",
         wavFile(22050, s1027),
         22050,
         s1027,
         {{512, 2048}, {2, 8}},
         530,
         2056},
        {"oddDataSizeDropsItsLastByte",
         riffFile(
             {pcmFmtChunk(8000), riffChunk("data", oddData), riffChunk("LIST", Bytes(6, 0x55))}),
         8000,
         s1,
         {{1, 4}},
         9,
         4},
        {"emptyDataChunk",
         riffFile({pcmFmtChunk(11025), riffChunk("data", {})}),
         11025,
         {},
         {},
         0,
         0},
        {"oddChunkSkippedWithItsPad",
         riffFile({pcmFmtChunk(22050), riffChunk("LIST", {'a', 'b', 'c'}),
                   riffChunk("data", pcmOf(s300))}),
         22050,
         s300,
         {{150, 600}},
         158,
         600},
        {"fmtChunkOfSize18",
         riffFile({fmtChunk(1, 1, 16000, 16, 2), riffChunk("fact", Bytes(4, 1)),
                   riffChunk("data", pcmOf(s100))}),
         16000,
         s100,
         {{50, 200}},
         58,
         200},
        {"sampleRate65535Kept", wavFile(65535, s100), 65535, s100, {{50, 200}}, 58, 200},
        {"sampleRate0Kept", wavFile(0, s100), 0, s100, {{50, 200}}, 58, 200},
    };
}

void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.what; }

class MeristoConverts : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(MeristoConverts, WritesTheAudFileOfItsSamples) {
    const ConvertCase& c = GetParam();
    TempDir dir;
    dir.write("IN.WAV", c.wav);
    const ProgramRun run = runIn(dir.path(), MERISTO, {"IN"});
    EXPECT_EQ(run.output, meristoBanner() + lines({"Done."}));
    EXPECT_EQ(run.status, 0);
    const Bytes aud = dir.read("IN.AUD");
    EXPECT_EQ(aud, audFileOf(c.sampleRate, c.encoded));
    // The figures of the file, independently of how the expected bytes are built.
    EXPECT_EQ(aud.size(), 12 + c.dataSize);
    EXPECT_EQ(withLength(aud, 12), audHeader(c.sampleRate, c.dataSize, c.outSize));
    EXPECT_EQ(chunkSizesOf(aud), c.chunks);
    expectEncodeFileAgrees(c.encoded, c.sampleRate, aud);
    expectAudkitEncodeAgrees(c.wav, run, aud);
}

INSTANTIATE_TEST_SUITE_P(Meristo, MeristoConverts, ::testing::ValuesIn(convertCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

// Inputs long enough to be encoded on the worker threads, a window at a time,
// give the file of the block-by-block encoding (audFileOf builds it
// serially): on the sounds that make the threads' guessed start states wrong
// most often, at lengths around the threshold and the window, odd ones
// (whose last block is made even) included, on every core and on one, where
// the same loop runs without compute threads.
struct LargeInputCase {
    std::string what;
    Samples (*make)(std::size_t count);
    std::size_t count;
};

void PrintTo(const LargeInputCase& c, std::ostream* os) { *os << c.what; }

Samples noise(std::size_t count) { return whiteNoise(count); }
Samples squareAtClamps(std::size_t count) { return squareAtRails(count, 37); }
Samples squareOf37(std::size_t count) { return squareOfPeriod(count, 37); }
Samples nyquist(std::size_t count) { return squareOfPeriod(count, 2); }
Samples longSweep(std::size_t count) { return sweepOfLength(count, 22050, 20, 11025, 1.0); }

std::vector<LargeInputCase> largeInputCases() {
    const std::size_t threshold = platform::PARALLEL_MIN_SAMPLES;
    const std::size_t window = aud::DEFAULT_PARALLEL_WINDOW;
    const std::pair<const char*, std::size_t> counts[] = {{"belowThreshold", threshold - 2},
                                                          {"atThreshold", threshold},
                                                          {"pastThresholdOdd", threshold + 1},
                                                          {"windowLessOne", window - 1},
                                                          {"window", window},
                                                          {"windowAndOne", window + 1},
                                                          {"twoWindowsAndAnOddBlock",
                                                           2 * window + 1027}};
    const std::pair<const char*, Samples (*)(std::size_t)> sounds[] = {
        {"whiteNoise", noise},    {"squareAtClamps", squareAtClamps}, {"silence", silence},
        {"longSweep", longSweep}, {"squareOfPeriod37", squareOf37},   {"nyquist", nyquist}};
    std::vector<LargeInputCase> cases;
    for (const auto& [sound, make] : sounds)
        for (const auto& [length, count] : counts)
            cases.push_back({std::string(sound) + "_" + length, make, count});
    return cases;
}

class MeristoLargeInput : public ::testing::TestWithParam<LargeInputCase> {};

// Runs meristo in dir on IN.WAV, pinned to the first core this process may
// use where onOneCore: it then takes no compute thread.
ProgramRun runMeristo(const TempDir& dir, bool onOneCore) {
    cpu_set_t before;
    if (!onOneCore || sched_getaffinity(0, sizeof before, &before) != 0)
        return runIn(dir.path(), MERISTO, {"IN"});
    cpu_set_t one;
    CPU_ZERO(&one);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    sched_setaffinity(0, sizeof one, &one);  // the child inherits it
    const ProgramRun run = runIn(dir.path(), MERISTO, {"IN"});
    sched_setaffinity(0, sizeof before, &before);
    return run;
}

TEST_P(MeristoLargeInput, WritesTheFileOfTheSerialEncoding) {
    const LargeInputCase& c = GetParam();
    const Samples samples = c.make(c.count);
    const Bytes expected = audFileOf(22050, samples);
    for (const bool onOneCore : {false, true}) {
        SCOPED_TRACE(onOneCore ? "on one core" : "on every core");
        TempDir dir;
        dir.write("IN.WAV", wavFile(22050, samples));
        const ProgramRun run = runMeristo(dir, onOneCore);
        EXPECT_EQ(run.output, meristoBanner() + lines({"Done."}));
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(dir.read("IN.AUD") == expected) << "the AUD files differ";
        expectEncodeFileAgrees(samples, 22050, dir.read("IN.AUD"));
        if (!onOneCore) expectAudkitEncodeAgrees(dir.read("IN.WAV"), run, dir.read("IN.AUD"));
    }
}

INSTANTIATE_TEST_SUITE_P(Meristo, MeristoLargeInput, ::testing::ValuesIn(largeInputCases()),
                         [](const auto& testInfo) { return testInfo.param.what; });

TEST(MeristoCli, OddLastBlockRepeatsItsLastSample) {
    // The chunk of the last three samples must encode them and a copy of the third.
    const Samples s = scattered(1027);
    Samples doubled = s;
    doubled.push_back(s.back());
    TempDir dir;
    dir.write("IN.WAV", wavFile(22050, s));
    ASSERT_EQ(runIn(dir.path(), MERISTO, {"IN"}).status, 0);
    EXPECT_EQ(dir.read("IN.AUD"), audFileOf(22050, doubled));
}

TEST(MeristoCli, NamesTheOutputAfterTheInputOrTheSecondArgument) {
    TempDir dir;
    std::filesystem::create_directory(dir / "snd");
    dir.write("snd/take1.WAV", wavFile(8000, scattered(10)));
    EXPECT_EQ(runIn(dir.path(), MERISTO, {"snd/take1"}).status, 0);
    EXPECT_EQ(dir.read("snd/take1.AUD"), audFileOf(8000, scattered(10)));
    EXPECT_EQ(runIn(dir.path(), MERISTO, {"snd/take1.WAV", "out"}).status, 0);
    EXPECT_EQ(dir.read("out.AUD"), audFileOf(8000, scattered(10)));
}

}  // namespace
