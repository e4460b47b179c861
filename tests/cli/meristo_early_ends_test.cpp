// Every way a meristo run stops early, for the input's own bytes or names:
// the console, the exit status and the files left. A run that stops in the
// RIFF walk leaves nothing new; one that stops in the samples leaves the
// provisional AUD header with zero sizes followed by every complete chunk.
#include <gtest/gtest.h>

#include "platform/threads.hpp"
#include "audformat/aud_writer.hpp"
#include "support/audkit.hpp"
#include "support/cli.hpp"
#include "support/early_end.hpp"
#include "support/signals.hpp"

namespace {

using namespace testing_support;

// IN.WAV refused before any output exists.
EarlyEnd refused(const char* what, Bytes wav, std::vector<std::string> console, int status = 1) {
    return {what,   {"IN.WAV", "OUT"}, {{"IN.WAV", std::move(wav)}}, std::move(console),
            status, std::nullopt};
}

EarlyEnd refused(const char* what, Bytes wav, const std::string& message) {
    return refused(what, std::move(wav), fatalLines(message));
}

std::vector<EarlyEnd> nameCases() {
    return {
        {"noArgument",
         {},
         {},
         {"Usage : MERISTO fname[.WAV] [outname[.AUD]]", ""},
         1,
         std::nullopt},
        {"inputMissing",
         {"NONE"},
         {},
         fatalLines("Error opening file : NONE.WAV"),
         1,
         std::nullopt},
        {"outputDirectoryMissing",
         {"IN.WAV", "nodir/OUT.AUD"},
         {{"IN.WAV", wavFile(16000, scattered(100))}},
         fatalLines("Error writing output file : nodir/OUT.AUD"),
         1,
         std::nullopt},
    };
}

std::vector<EarlyEnd> riffCases() {
    const Bytes canonical = wavFile(22050, scattered(100));
    const Bytes fmt = pcmFmtChunk(22050);
    const Bytes fmtBody(fmt.begin() + 8, fmt.end());
    const Bytes data = riffChunk("data", pcmOf(scattered(100)));
    const Bytes list = riffChunk("LIST", Bytes(10, 0x20));
    const std::string noData = "Error : No data in wave file !";
    const std::vector<std::string> shortRead{"Runtime error 100 at 0001:0001."};
    // A chunk whose size, added to its position in 32 bits, would wrap back
    // into the file or onto its own header; the "data" chunk after it is never reached.
    const auto wrapping = [&](const char* what, std::uint32_t size) {
        return refused(what, riffFile({fmt, riffChunk("LIST", Bytes(8, 0), size), data}), noData);
    };
    return {
        refused("shorterThan42Bytes", withLength(canonical, 41), "Not a WAV file : IN.WAV"),
        refused("noRiff", withByte(canonical, 3, 'X'), "Not a WAV file : IN.WAV"),
        refused("notWave", withByte(canonical, 11, 'X'), "Not a RIFF WAVE file : IN.WAV"),
        refused("chunkBeforeFmt", riffFile({list, fmt, data}),
                "Error in WAV file : missing format chunk !"),
        refused("fmtIdIsCaseSensitive", riffFile({riffChunk("FMT ", Bytes(16, 0)), data}),
                "Error in WAV file : missing format chunk !"),
        refused("floatFormat", riffFile({fmtChunk(3, 1, 22050, 16), data}),
                "Error : Only PCM wave files supported !"),
        refused("extensibleFormat", riffFile({fmtChunk(0xFFFE, 1, 22050, 16, 24), data}),
                "Error : Only PCM wave files supported !"),
        refused("stereo", riffFile({fmtChunk(1, 2, 22050, 16), data}),
                "Error : Only mono wave files supported !"),
        refused("eightBit", riffFile({fmtChunk(1, 1, 22050, 8), data}),
                "Error : Only 16-bit wave files supported !"),
        refused("twentyFourBit", riffFile({fmtChunk(1, 1, 22050, 24), data}),
                "Error : Only 16-bit wave files supported !"),
        // Checked after the sample size: an 8-bit file at 96 kHz is refused for its bits.
        refused("eightBitAt96000", riffFile({fmtChunk(1, 1, 96000, 8), data}),
                "Error : Only 16-bit wave files supported !"),
        refused("rate65536", wavFile(65536, scattered(100)),
                "Error : Only sample rates up to 65535 Hz supported !"),
        refused("rate96000", wavFile(96000, scattered(100)),
                "Error : Only sample rates up to 65535 Hz supported !"),
        refused("lastChunkEndsAtTheEnd", riffFile({fmt, list}), noData),
        refused("skipPassesTheEnd", riffFile({fmt, riffChunk("LIST", Bytes(10, 0), 4000), data}),
                noData),
        wrapping("skipOfSizeFFFFFFF0", 0xFFFFFFF0),
        wrapping("skipOfSizeFFFFFFF7", 0xFFFFFFF7),
        wrapping("skipOntoItsOwnHeader", 0xFFFFFFF8),
        wrapping("oddSkipWrapsWithItsPad", 0xFFFFFFFF),
        wrapping("skipOfHalfTheRange", 0x80000000),
        refused("dataIdIsCaseSensitive", riffFile({fmt, riffChunk("DATA", pcmOf(scattered(100)))}),
                noData),
        refused("wavl", riffFile({fmt, list, riffChunk("wavl", Bytes(8, 0)), data}),
                "Error : multiple blocks in wave file not supported !"),
        // The canonical layout cut inside the "data" chunk header.
        refused("cut42Bytes", withLength(canonical, 42), shortRead, 100),
        refused("cut43Bytes", withLength(canonical, 43), shortRead, 100),
        refused("fewerThan8BytesAfterSkip", joined({riffFile({fmt, list}), Bytes(5, 0)}), shortRead,
                100),
        refused("fmtSizePastTheEnd", riffFile({riffChunk("fmt ", fmtBody, 0xFFFFFFFF), data}),
                shortRead, 100),
    };
}

// The blocks that were all there stay, under a header with zero sizes.
std::vector<EarlyEnd> sampleCases() {
    const Bytes fmt = pcmFmtChunk(22050);
    const Samples s2100 = scattered(2100);
    const auto cut = [](const char* what, Bytes wav, Bytes audLeft) {
        return EarlyEnd{what,
                        {"IN.WAV", "OUT"},
                        {{"IN.WAV", std::move(wav)}},
                        fatalLines("Error: Unexpected end of file !"),
                        1,
                        LeftFile{"OUT.AUD", std::move(audLeft)}};
    };
    const Bytes twoBlocksLeft = joined({audHeader(22050, 0, 0), audChunks(firstOf(s2100, 2048))});
    // Inputs that take the worker threads: a window is read, its complete
    // blocks encoded and added, and then the run stops as the block loop does.
    const auto cutLarge = [&](const char* what, std::size_t present, std::uint32_t declared) {
        const Samples samples = whiteNoise(present);
        return cut(what, riffFile({fmt, riffChunk("data", pcmOf(samples), declared)}),
                   joined({audHeader(22050, 0, 0),
                           audChunks(firstOf(samples, present / 1024 * 1024))}));
    };
    const std::size_t threshold = platform::PARALLEL_MIN_SAMPLES;
    const std::size_t window = aud::DEFAULT_PARALLEL_WINDOW;
    return {
        cutLarge("largeDataShorterThanDeclared", threshold + 3001,
                 static_cast<std::uint32_t>(4 * threshold)),
        cutLarge("largeDataCutInItsSecondWindow", window + 5000,
                 static_cast<std::uint32_t>(6 * window)),
        // The first window's codes are used again for the third's.
        cutLarge("largeDataCutInItsThirdWindow", 2 * window + 5000,
                 static_cast<std::uint32_t>(6 * window)),
        cutLarge("largeDataCutAtABlockEnd", threshold + 2048, 0x80000000),
        cut("dataShorterThanDeclared",
            riffFile({fmt, riffChunk("data", pcmOf(firstOf(s2100, 2060)), 4200)}), twoBlocksLeft),
        cut("dataSize80000000WithTwoBlocksAndMore",
            riffFile({fmt, riffChunk("data", pcmOf(s2100), 0x80000000)}), twoBlocksLeft),
        cut("dataSizeFFFFFFFFWithNoSamples", riffFile({fmt, riffChunk("data", {}, 0xFFFFFFFF)}),
            audHeader(22050, 0, 0)),
    };
}

class MeristoEarlyEnd : public ::testing::TestWithParam<EarlyEnd> {};

TEST_P(MeristoEarlyEnd, ConsoleStatusAndFilesLeft) {
    const EarlyEnd& c = GetParam();
    const ProgramRun run = expectEarlyEnd(c, MERISTO, meristoBanner());
    if (c.files.size() == 1 && c.files[0].first == "IN.WAV" && c.directories.empty())
        expectAudkitEncodeAgrees(c.files[0].second, run,
                                 c.left ? std::optional<Bytes>(c.left->bytes) : std::nullopt);
}

const auto caseName = [](const auto& testInfo) { return std::string(testInfo.param.what); };
INSTANTIATE_TEST_SUITE_P(Names, MeristoEarlyEnd, ::testing::ValuesIn(nameCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Riff, MeristoEarlyEnd, ::testing::ValuesIn(riffCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Samples, MeristoEarlyEnd, ::testing::ValuesIn(sampleCases()), caseName);

}  // namespace
