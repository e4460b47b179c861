#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/cli.hpp"
#include "support/meristo_fixtures.hpp"

namespace {

using namespace testing_support;

// Samples jumping about the whole 16-bit range.
Samples scattered(std::size_t count) {
    Samples samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<int>((i * 7919) % 60001) - 30000);
    return samples;
}

Samples firstOf(const Samples& samples, std::size_t count) {
    return Samples(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(count));
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes firstBytes(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// ---- Files that convert -------------------------------------------------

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
        {"blockAndThreeSamples", wavFile(22050, s1027), 22050, s1027,
         {{512, 2048}, {2, 8}}, 530, 2056},
        {"oddDataSizeDropsItsLastByte",
         riffFile({pcmFmtChunk(8000), riffChunk("data", oddData),
                   riffChunk("LIST", Bytes(6, 0x55))}),
         8000, s1, {{1, 4}}, 9, 4},
        {"emptyDataChunk", riffFile({pcmFmtChunk(11025), riffChunk("data", {})}), 11025, {}, {},
         0, 0},
        {"oddChunkSkippedWithItsPad",
         riffFile({pcmFmtChunk(22050), riffChunk("LIST", {'a', 'b', 'c'}),
                   riffChunk("data", pcmOf(s300))}),
         22050, s300, {{150, 600}}, 158, 600},
        {"fmtChunkOfSize18",
         riffFile({fmtChunk(1, 1, 16000, 16, 2), riffChunk("fact", Bytes(4, 1)),
                   riffChunk("data", pcmOf(s100))}),
         16000, s100, {{50, 200}}, 58, 200},
        {"sampleRate65535Kept", wavFile(65535, s100), 65535, s100, {{50, 200}}, 58, 200},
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
    EXPECT_EQ(firstBytes(aud, 12), audHeader(c.sampleRate, c.dataSize, c.outSize));
    EXPECT_EQ(chunkSizesOf(aud), c.chunks);
}

INSTANTIATE_TEST_SUITE_P(Meristo, MeristoConverts, ::testing::ValuesIn(convertCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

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

TEST(MeristoCli, NoArgumentPrintsUsage) {
    TempDir dir;
    const ProgramRun run = runIn(dir.path(), MERISTO, {});
    EXPECT_EQ(run.output,
              meristoBanner() + lines({"Usage : MERISTO fname[.WAV] [outname[.AUD]]", ""}));
    EXPECT_EQ(run.status, 1);
}

// ---- Files that stop the run --------------------------------------------

struct StopCase {
    const char* what;
    Bytes wav;
    std::string console;        // after the banner
    int status;
    std::optional<Bytes> left;  // the output left behind; none when no output may exist
};

std::string fatalLines(const std::string& message) { return lines({"", message, ""}); }

std::vector<StopCase> stopCases() {
    const Bytes canonical = wavFile(22050, scattered(100));
    Bytes noRiff = canonical;
    noRiff[3] = 'X';
    Bytes notWave = canonical;
    notWave[11] = 'X';
    const Bytes fmt = pcmFmtChunk(22050);
    const Bytes fmtBody(fmt.begin() + 8, fmt.end());
    const Bytes data = riffChunk("data", pcmOf(scattered(100)));
    const Bytes list = riffChunk("LIST", Bytes(10, 0x20));
    const std::string noData = fatalLines("Error : No data in wave file !");
    const std::string endOfFile = fatalLines("Error: Unexpected end of file !");
    const std::string shortRead = lines({"Runtime error 100 at 0001:0001."});
    const Samples s2100 = scattered(2100);
    return {
        {"shorterThan42Bytes", firstBytes(canonical, 41), fatalLines("Not a WAV file : IN.WAV"), 1,
         std::nullopt},
        {"noRiff", noRiff, fatalLines("Not a WAV file : IN.WAV"), 1, std::nullopt},
        {"notWave", notWave, fatalLines("Not a RIFF WAVE file : IN.WAV"), 1, std::nullopt},
        {"chunkBeforeFmt", riffFile({list, fmt, data}),
         fatalLines("Error in WAV file : missing format chunk !"), 1, std::nullopt},
        {"fmtIdIsCaseSensitive", riffFile({riffChunk("FMT ", Bytes(16, 0)), data}),
         fatalLines("Error in WAV file : missing format chunk !"), 1, std::nullopt},
        {"floatFormat", riffFile({fmtChunk(3, 1, 22050, 16), data}),
         fatalLines("Error : Only PCM wave files supported !"), 1, std::nullopt},
        {"extensibleFormat", riffFile({fmtChunk(0xFFFE, 1, 22050, 16, 24), data}),
         fatalLines("Error : Only PCM wave files supported !"), 1, std::nullopt},
        {"stereo", riffFile({fmtChunk(1, 2, 22050, 16), data}),
         fatalLines("Error : Only mono wave files supported !"), 1, std::nullopt},
        {"eightBit", riffFile({fmtChunk(1, 1, 22050, 8), data}),
         fatalLines("Error : Only 16-bit wave files supported !"), 1, std::nullopt},
        {"twentyFourBit", riffFile({fmtChunk(1, 1, 22050, 24), data}),
         fatalLines("Error : Only 16-bit wave files supported !"), 1, std::nullopt},
        // Checked after the sample size: an 8-bit file at 96 kHz is refused for its bits.
        {"eightBitAt96000", riffFile({fmtChunk(1, 1, 96000, 8), data}),
         fatalLines("Error : Only 16-bit wave files supported !"), 1, std::nullopt},
        {"rate65536", wavFile(65536, scattered(100)),
         fatalLines("Error : Only sample rates up to 65535 Hz supported !"), 1, std::nullopt},
        {"rate96000", wavFile(96000, scattered(100)),
         fatalLines("Error : Only sample rates up to 65535 Hz supported !"), 1, std::nullopt},
        {"lastChunkEndsAtTheEnd", riffFile({fmt, list}), noData, 1, std::nullopt},
        {"skipPassesTheEnd", riffFile({fmt, riffChunk("LIST", Bytes(10, 0), 4000), data}), noData,
         1, std::nullopt},
        // 32-bit positions would wrap back into the file, or back onto the same header.
        {"skipOfSizeFFFFFFF0", riffFile({fmt, riffChunk("LIST", Bytes(8, 0), 0xFFFFFFF0), data}),
         noData, 1, std::nullopt},
        {"skipOfSizeFFFFFFF7", riffFile({fmt, riffChunk("LIST", Bytes(8, 0), 0xFFFFFFF7), data}),
         noData, 1, std::nullopt},
        {"dataIdIsCaseSensitive", riffFile({fmt, riffChunk("DATA", pcmOf(scattered(100)))}), noData,
         1, std::nullopt},
        {"wavl", riffFile({fmt, list, riffChunk("wavl", Bytes(8, 0)), data}),
         fatalLines("Error : multiple blocks in wave file not supported !"), 1, std::nullopt},
        // The canonical layout cut inside the "data" chunk header.
        {"cut42Bytes", firstBytes(canonical, 42), shortRead, 100, std::nullopt},
        {"cut43Bytes", firstBytes(canonical, 43), shortRead, 100, std::nullopt},
        {"fewerThan8BytesAfterSkip", joined({riffFile({fmt, list}), Bytes(5, 0)}), shortRead, 100,
         std::nullopt},
        {"fmtSizePastTheEnd", riffFile({riffChunk("fmt ", fmtBody, 0xFFFFFFFF), data}),
         shortRead, 100, std::nullopt},
        // The blocks that were all there stay, under a header with zero sizes.
        {"dataShorterThanDeclared",
         riffFile({fmt, riffChunk("data", pcmOf(firstOf(s2100, 2060)), 4200)}), endOfFile, 1,
         joined({audHeader(22050, 0, 0), audChunks(firstOf(s2100, 2048))})},
        {"dataSize80000000WithTwoBlocksAndMore",
         riffFile({fmt, riffChunk("data", pcmOf(s2100), 0x80000000)}), endOfFile, 1,
         joined({audHeader(22050, 0, 0), audChunks(firstOf(s2100, 2048))})},
        {"dataSizeFFFFFFFFWithNoSamples", riffFile({fmt, riffChunk("data", {}, 0xFFFFFFFF)}),
         endOfFile, 1, audHeader(22050, 0, 0)},
    };
}

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

class MeristoStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(MeristoStops, PrintsWhyAndLeavesWhatItWrote) {
    const StopCase& c = GetParam();
    TempDir dir;
    dir.write("IN.WAV", c.wav);
    // A RIFF walk that never ends must fail the case, not hang the suite.
    const ProgramRun run = runIn(dir.path(), "/usr/bin/timeout", {"30", MERISTO, "IN.WAV", "OUT"});
    EXPECT_EQ(run.output, meristoBanner() + c.console);
    EXPECT_EQ(run.status, c.status);
    if (c.left) {
        ASSERT_TRUE(dir.exists("OUT.AUD"));
        EXPECT_EQ(dir.read("OUT.AUD"), *c.left);
    } else {
        EXPECT_FALSE(dir.exists("OUT.AUD"));
    }
    EXPECT_EQ(dir.read("IN.WAV"), c.wav);
}

INSTANTIATE_TEST_SUITE_P(Meristo, MeristoStops, ::testing::ValuesIn(stopCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

TEST(MeristoCli, RefusesAMissingInputAndItself) {
    TempDir dir;
    ProgramRun run = runIn(dir.path(), MERISTO, {"NONE"});
    EXPECT_EQ(run.output, meristoBanner() + fatalLines("Error opening file : NONE.WAV"));
    EXPECT_EQ(run.status, 1);

    // With one argument the output takes the ".AUD" extension: an input so named is itself.
    const Bytes wav = wavFile(22050, scattered(100));
    dir.write("SAME.AUD", wav);
    run = runIn(dir.path(), MERISTO, {"SAME.AUD"});
    EXPECT_EQ(run.output,
              meristoBanner() + fatalLines("Input and output are the same file : SAME.AUD"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.read("SAME.AUD"), wav);
}

}  // namespace
