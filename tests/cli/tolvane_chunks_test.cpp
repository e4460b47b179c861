// How tolvane turns each chunk into PCM: cut, stretched or filled to its
// outSize through the one decoding state of the file, and the header fix-up.
// The chunks that stop the run are rows of the early ends.
#include <gtest/gtest.h>

#include "support/cli.hpp"
#include "support/audkit.hpp"
#include "support/library_agreement.hpp"

namespace {

using namespace testing_support;

constexpr std::uint16_t RATE = 22050;

// The halves of KNOWN_CODES.
const Bytes CODES_A{KNOWN_CODES[0], KNOWN_CODES[1]};
const Bytes CODES_B{KNOWN_CODES[2], KNOWN_CODES[3]};
const Bytes& CODES_AB = KNOWN_CODES;

Samples operator+(Samples a, const Samples& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes lowByteOf(std::int16_t sample) {
    return {static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample))};
}

// The WAV of the given PCM; its header claims `claimed` bytes (the AUD header's figure).
Bytes wav(const Bytes& pcm, std::int64_t claimed = -1) {
    const std::uint32_t size =
        claimed >= 0 ? static_cast<std::uint32_t>(claimed) : static_cast<std::uint32_t>(pcm.size());
    return wavHeader(RATE, size) + pcm;
}

std::string warning(const std::string& sizes) {
    return "Chunk size is worng in : T.AUD = " + sizes;
}

struct ChunkCase {
    const char* what;
    std::vector<AudChunk> chunks;
    std::int64_t headerOutSize;        // -1: the sum of the chunks' outSize
    std::vector<std::string> console;  // after the banner
    int status;
    Bytes wavLeft;
};

// Keeps test names and failure lines short.
void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.what; }

class TolvaneChunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(TolvaneChunks, ConsoleStatusAndWav) {
    const ChunkCase& c = GetParam();
    TempDir dir;
    const Bytes aud = audFile(RATE, c.chunks, c.headerOutSize);
    dir.write("T.AUD", aud);
    const ProgramRun run = runIn(dir.path(), TOLVANE, {"T"});
    EXPECT_EQ(run.output, tolvaneBanner() + lines(c.console));
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(dir.read("T.WAV"), c.wavLeft);
    expectAudkitDecodeAgrees(aud, run, dir.read("T.WAV"));
    EXPECT_EQ(dir.read("T.AUD"), aud);
    expectDecodeFileAgrees(aud, run, dir.read("T.WAV"));
}

const std::vector<std::string> DONE{"Done."};

// Rows on the known codes: every sample is written out by hand.
std::vector<ChunkCase> knownCodeCases() {
    const Bytes pcmA = pcmOf(slice(KNOWN_SAMPLES, 0, 4));
    const Bytes pcmB = pcmOf(slice(KNOWN_SAMPLES, 4, 8));
    return {
        {"wellFormed", {{2, 8, CODES_A}, {2, 8, CODES_B}}, -1, DONE, 0, wav(pcmA + pcmB)},
        {"cutChunkStillMovesTheState",
         {{2, 6, CODES_A}, {2, 8, CODES_B}},
         -1,
         {warning("2->6"), "Done."},
         0,
         wav(pcmOf({11, 41, 104}) + pcmB)},
        {"noOutputStillMovesTheState",
         {{2, 0, CODES_A}, {2, 8, CODES_B}},
         -1,
         {warning("2->0"), "Done."},
         0,
         wav(pcmB)},
        {"stretchRepeatsTheLastSample",
         {{2, 12, CODES_A}, {2, 8, CODES_B}},
         -1,
         DONE,
         0,
         wav(pcmA + pcmOf({240, 240}) + pcmB)},
        {"oddCutEndsOnADecodedLowByte",
         {{4, 13, CODES_AB}},
         -1,
         {warning("4->13"), "Done."},
         0,
         wav(pcmOf({11, 41, 104, 240, 494, 528}) + lowByteOf(497))},
        {"oddStretchEndsOnTheFillLowByte",
         {{4, 19, CODES_AB}},
         -1,
         {warning("4->19"), "Done."},
         0,
         wav(pcmA + pcmB + pcmOf({525}) + lowByteOf(525))},
        {"noCodesFirstFillsWithZero",
         {{0, 4, {}}, {2, 8, CODES_A}},
         -1,
         DONE,
         0,
         wav(pcmOf({0, 0}) + pcmA)},
        {"noCodesFillsWithTheLastSample",
         {{2, 8, CODES_A}, {0, 6, {}}, {2, 8, CODES_B}},
         -1,
         DONE,
         0,
         wav(pcmA + pcmOf({240, 240, 240}) + pcmB)},
        {"noCodesOddSize",
         {{2, 8, CODES_A}, {0, 3, {}}},
         -1,
         {warning("0->3"), "Done."},
         0,
         wav(pcmA + pcmOf({240}) + lowByteOf(240))},
        {"emptyChunk", {{0, 0, {}}, {2, 8, CODES_A}}, -1, DONE, 0, wav(pcmA)},
        {"wrongHeaderOutSize",
         {{2, 8, CODES_A}, {2, 8, CODES_B}},
         1000,
         {"Wrong Output size in :T.AUD", "Done."},
         0,
         wav(pcmA + pcmB)},
        {"wrongHeaderOutSizeAfterACut",
         {{2, 6, CODES_A}},
         8,
         {warning("2->6"), "Wrong Output size in :T.AUD", "Done."},
         0,
         wav(pcmOf({11, 41, 104}))},
        {"headerOutSizeZero",
         {{2, 8, CODES_A}},
         0,
         {"Wrong Output size in :T.AUD", "Done."},
         0,
         wav(pcmA)},
    };
}

// Rows on made-up codes, whose expected samples come from decoding the codes of
// all chunks as one run: a state reset at a chunk header, or a state that only
// moved through the samples written, would show.
std::vector<ChunkCase> decodedRunCases() {
    std::vector<ChunkCase> cases;
    const Bytes first = patternCodes(100, 0);
    const Bytes second = patternCodes(100, 1);
    const Samples all = decodeFromStart(first + second);
    const Bytes tail = pcmOf(slice(all, 200, 400));
    const Samples whole = slice(all, 0, 200);
    cases.push_back({"cut396",
                     {{100, 396, first}, {100, 400, second}},
                     -1,
                     {warning("100->396"), "Done."},
                     0,
                     wav(pcmOf(slice(all, 0, 198)) + tail)});
    cases.push_back({"oddStretch401",
                     {{100, 401, first}, {100, 400, second}},
                     -1,
                     {warning("100->401"), "Done."},
                     0,
                     wav(pcmOf(whole) + lowByteOf(all[199]) + tail)});
    cases.push_back({"stretch408",
                     {{100, 408, first}, {100, 400, second}},
                     -1,
                     DONE,
                     0,
                     wav(pcmOf(whole + Samples(4, all[199])) + tail)});
    cases.push_back({"cutOddBelow",
                     {{100, 399, first}, {100, 400, second}},
                     -1,
                     {warning("100->399"), "Done."},
                     0,
                     wav(pcmOf(slice(all, 0, 199)) + lowByteOf(all[199]) + tail)});

    // An odd size past the codes ends on the fill sample's low byte, not on
    // whatever an earlier, longer chunk left in the sample buffer.
    const Bytes shortCodes{0x00, 0x00};
    const Samples run = decodeFromStart(CODES_AB + shortCodes);
    cases.push_back({"oddStretchIgnoresAnEarlierChunk",
                     {{4, 16, CODES_AB}, {2, 9, shortCodes}},
                     -1,
                     {warning("2->9"), "Done."},
                     0,
                     wav(pcmOf(run) + lowByteOf(run[11]))});

    // The largest chunk outSize, and compSizes whose samples do not all fit in
    // 65520 bytes: every code is still decoded.
    const Bytes big = patternCodes(16380, 2);
    cases.push_back(
        {"largestOutSize", {{16380, 65520, big}}, -1, DONE, 0, wav(pcmOf(decodeFromStart(big)))});
    const Bytes huge = patternCodes(65535, 3);
    const Samples hugeRun = decodeFromStart(huge + CODES_B);
    cases.push_back({"largestCompSize",
                     {{65535, 65520, huge}, {2, 8, CODES_B}},
                     -1,
                     {warning("65535->65520"), "Done."},
                     0,
                     wav(pcmOf(slice(hugeRun, 0, 32760) + slice(hugeRun, 131070, 131074)))});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(KnownCodes, TolvaneChunks, ::testing::ValuesIn(knownCodeCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });
INSTANTIATE_TEST_SUITE_P(DecodedRun, TolvaneChunks, ::testing::ValuesIn(decodedRunCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

}  // namespace
