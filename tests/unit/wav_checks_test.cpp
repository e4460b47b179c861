// The rules a WAV file must pass on its way to the "data" chunk, over the
// bytes of each record as they stand in a file, little-endian.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "audformat/aud_limits.hpp"
#include "meristo/wav_messages.hpp"
#include "wavformat/riff_records.hpp"
#include "wavformat/wav_checks.hpp"

namespace {

using wav::WavRefusal;

// One table row for a check that works on a fixed-size record. N is part of the type, so a row
// with too many bytes does not compile, while one with too few is filled up with zeros and still
// compiles. The parse functions are handed only a pointer, so N has to cover every byte they read:
// 12 for the prefix, 24 for the format block.
template <std::size_t N>
struct RecordCase {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique within its
    // suite and made only of letters, digits and underscores.
    const char* what;
    std::array<std::uint8_t, N> bytes;
    // Empty when the record passes every rule; otherwise the one refusal expected, even if the
    // bytes break several rules.
    std::optional<WavRefusal> refusal;
};

// The generic parameter lets one lambda name the rows of all three parameterized suites, since
// each row type has a member called what. The row riffWave, for example, runs as
// Meristo/RiffPrefixCheck.NamesTheFirstRuleBroken/riffWave.
const auto caseName = [](const auto& testInfo) { return std::string(testInfo.param.what); };

// "RIFF", the RIFF size, the form type.
using PrefixCase = RecordCase<12>;
class RiffPrefixCheck : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(RiffPrefixCheck, NamesTheFirstRuleBroken) {
    const PrefixCase& c = GetParam();
    // Parsing and checking are tested together, so a wrong field offset shows up here as a wrong
    // refusal. Both sides are optionals, and an empty one equals only another empty one.
    EXPECT_EQ(wav::checkRiffPrefix(wav::parseRiffPrefix(c.bytes.data())), c.refusal);
}

// The row noRiffBeforeNoWave breaks both id rules and expects NotAWavFile, which fixes the order:
// the first id is judged before the form type. The avi row keeps a good first id, so that only the
// second rule can answer. The lower-case rows hold both comparisons to exact case.
INSTANTIATE_TEST_SUITE_P(
    Meristo, RiffPrefixCheck,
    ::testing::Values(PrefixCase{"riffWave",
                                 {'R', 'I', 'F', 'F', 0x24, 0x00, 0x00, 0x00, 'W', 'A', 'V', 'E'},
                                 std::nullopt},
                      PrefixCase{"riffSizeIsNotChecked",
                                 {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E'},
                                 std::nullopt},
                      PrefixCase{"rifx",
                                 {'R', 'I', 'F', 'X', 0x24, 0x00, 0x00, 0x00, 'W', 'A', 'V', 'E'},
                                 WavRefusal::NotAWavFile},
                      PrefixCase{"lowerCaseRiff",
                                 {'r', 'i', 'f', 'f', 0x24, 0x00, 0x00, 0x00, 'W', 'A', 'V', 'E'},
                                 WavRefusal::NotAWavFile},
                      PrefixCase{"noRiffBeforeNoWave",
                                 {'R', 'I', 'F', '\0', 0x24, 0x00, 0x00, 0x00, 'A', 'V', 'I', ' '},
                                 WavRefusal::NotAWavFile},
                      PrefixCase{"avi",
                                 {'R', 'I', 'F', 'F', 0x24, 0x00, 0x00, 0x00, 'A', 'V', 'I', ' '},
                                 WavRefusal::NotRiffWave},
                      PrefixCase{"lowerCaseWave",
                                 {'R', 'I', 'F', 'F', 0x24, 0x00, 0x00, 0x00, 'w', 'a', 'v', 'e'},
                                 WavRefusal::NotRiffWave}),
    caseName);

// "fmt ", its size, format tag, channels, sample rate, byte rate, block
// alignment, bits per sample.
using FmtCase = RecordCase<24>;
class FmtBlockCheck : public ::testing::TestWithParam<FmtCase> {};

TEST_P(FmtBlockCheck, NamesTheFirstRuleBroken) {
    const FmtCase& c = GetParam();
    const wav::FmtBlock fmt = wav::parseFmtBlock(c.bytes.data());
    // The parsed block is kept in a variable because its sample rate is needed again below, after
    // the check.
    EXPECT_EQ(wav::checkFmtBlock(fmt), c.refusal);
    // The rates refused are exactly those that the AUD library holds invalid.
    if (!c.refusal || *c.refusal == WavRefusal::RateAbove16Bits) {
        // Only rows that got as far as the rate rule may be compared, because an earlier refusal
        // says nothing about the rate. The stereo row is refused although its rate, 0x5622 or
        // 22050, is fine, so without the condition it would fail here. With it, 65535 must be
        // valid, 65536 invalid and 0 valid in both libraries.
        EXPECT_EQ(c.refusal.has_value(), !aud::isValidSampleRate(fmt.sampleRate));
    }
}

// Rows that break several rules at once pin the order: chunk id, format tag, channels, bits, then
// rate. missingFmtBeforeEverythingElse breaks all five, and the later "Before" rows each put one
// more field right, so the answer moves on to the next rule. In rateInTheHighByte the rate is
// 0x0100AC44, whose low half alone is an acceptable 44100, so a parser that dropped the upper
// bytes would be caught.
INSTANTIATE_TEST_SUITE_P(
    Meristo, FmtBlockCheck,
    ::testing::Values(
        FmtCase{"pcmMono16",
                {'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                 0x22, 0x56, 0x00, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00},
                std::nullopt},
        // Neither the size nor the byte rate nor the alignment is examined.
        FmtCase{"oddSizeAndRates",
                {'f',  'm',  't',  ' ',  0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                 0x22, 0x56, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x10, 0x00},
                std::nullopt},
        FmtCase{"rate65535",
                {'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                 0xFF, 0xFF, 0x00, 0x00, 0xFE, 0xFF, 0x01, 0x00, 0x02, 0x00, 0x10, 0x00},
                std::nullopt},
        FmtCase{"listChunkFirst",
                {'L',  'I',  'S',  'T',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                 0x22, 0x56, 0x00, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00},
                WavRefusal::MissingFormatChunk},
        FmtCase{"upperCaseFmt",
                {'F',  'M',  'T',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                 0x22, 0x56, 0x00, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00},
                WavRefusal::MissingFormatChunk},
        FmtCase{"missingFmtBeforeEverythingElse",
                {'d',  'a',  't',  'a',  0x10, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00,
                 0x00, 0x00, 0x01, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x02, 0x00, 0x08, 0x00},
                WavRefusal::MissingFormatChunk},
        FmtCase{"floatTag",
                {'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00,
                 0x22, 0x56, 0x00, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00},
                WavRefusal::NotPcm},
        FmtCase{"extensibleTag",
                {'f',  'm',  't',  ' ',  0x28, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0x01, 0x00,
                 0x22, 0x56, 0x00, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00},
                WavRefusal::NotPcm},
        FmtCase{"tagBeforeChannelsBitsAndRate",
                {'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00,
                 0x00, 0x00, 0x01, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x02, 0x00, 0x08, 0x00},
                WavRefusal::NotPcm},
        FmtCase{"stereo",
                {'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00,
                 0x22, 0x56, 0x00, 0x00, 0x88, 0x58, 0x01, 0x00, 0x04, 0x00, 0x10, 0x00},
                WavRefusal::NotMono},
        FmtCase{"noChannels",
                {'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                 0x22, 0x56, 0x00, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00},
                WavRefusal::NotMono},
        FmtCase{"channelsBeforeBitsAndRate",
                {'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00,
                 0x00, 0x00, 0x01, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x02, 0x00, 0x08, 0x00},
                WavRefusal::NotMono},
        FmtCase{"eightBit",
                {'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                 0x22, 0x56, 0x00, 0x00, 0x22, 0x56, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00},
                WavRefusal::Not16Bit},
        FmtCase{"twentyFourBit",
                {'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                 0x22, 0x56, 0x00, 0x00, 0x66, 0x02, 0x01, 0x00, 0x03, 0x00, 0x18, 0x00},
                WavRefusal::Not16Bit},
        FmtCase{"bitsBeforeRate",
                {'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x08, 0x00},
                WavRefusal::Not16Bit},
        FmtCase{"rate0",
                {'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00},
                std::nullopt},
        FmtCase{"rate65536",
                {'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x10, 0x00},
                WavRefusal::RateAbove16Bits},
        FmtCase{"rateInTheHighByte",
                {'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                 0x44, 0xAC, 0x00, 0x01, 0x88, 0x58, 0x01, 0x02, 0x02, 0x00, 0x10, 0x00},
                WavRefusal::RateAbove16Bits}),
    caseName);

// A chunk header: its id and size. The walk stops at "data" and "wavl"; of
// those, only "data" holds the samples.
struct WalkCase {
    const char* what;
    std::array<std::uint8_t, 8> bytes;
    bool endsWalk;
    // Compared only when endsWalk is true; in the other rows it is left empty and not read.
    std::optional<WavRefusal> refusal;
};

class RiffWalkStop : public ::testing::TestWithParam<WalkCase> {};

TEST_P(RiffWalkStop, StopsAtTheSoundChunkOnly) {
    const WalkCase& c = GetParam();
    const wav::RiffChunkHeader chunk = wav::parseRiffChunkHeader(c.bytes.data());
    EXPECT_EQ(wav::endsRiffWalk(chunk), c.endsWalk);
    if (c.endsWalk) {
        // The sound check is asked only about a chunk that ended the walk, as a skipped chunk such
        // as LIST has no verdict to compare.
        EXPECT_EQ(wav::checkSoundChunk(chunk), c.refusal);
    }
}

// The size plays no part in either answer: "data" with 200 bytes (0xC8) and with 0 bytes both end
// the walk and are accepted. Ids are matched by exact case, so "DATA" is walked past like any
// other chunk.
INSTANTIATE_TEST_SUITE_P(
    Meristo, RiffWalkStop,
    ::testing::Values(
        WalkCase{"data", {'d', 'a', 't', 'a', 0xC8, 0x00, 0x00, 0x00}, true, std::nullopt},
        WalkCase{"emptyData", {'d', 'a', 't', 'a', 0x00, 0x00, 0x00, 0x00}, true, std::nullopt},
        WalkCase{
            "wavl", {'w', 'a', 'v', 'l', 0xC8, 0x00, 0x00, 0x00}, true, WavRefusal::MultipleBlocks},
        WalkCase{
            "upperCaseData", {'D', 'A', 'T', 'A', 0xC8, 0x00, 0x00, 0x00}, false, std::nullopt},
        WalkCase{"list", {'L', 'I', 'S', 'T', 0x04, 0x00, 0x00, 0x00}, false, std::nullopt},
        WalkCase{"fact", {'f', 'a', 'c', 't', 0x04, 0x00, 0x00, 0x00}, false, std::nullopt},
        WalkCase{"secondFmt", {'f', 'm', 't', ' ', 0x10, 0x00, 0x00, 0x00}, false, std::nullopt}),
    caseName);

TEST(WavLengthCheck, RefusesFilesShorterThan42Bytes) {
    EXPECT_EQ(wav::checkWavLength(0), WavRefusal::NotAWavFile);
    // 41 and 42 stand on either side of the limit. Passing does not mean that all the records fit:
    // the prefix, the format block and a chunk header take 12 + 24 + 8 = 44 bytes.
    EXPECT_EQ(wav::checkWavLength(41), WavRefusal::NotAWavFile);
    EXPECT_EQ(wav::checkWavLength(42), std::nullopt);
}

// A chunk header must start before the end of the file; one that would start
// at or past it means the chunks ran out without a "data" chunk.
TEST(RiffWalkNextChunk, MustStartBeforeTheEnd) {
    // Only the start is judged: at 99 of 100 a single byte is left, too little for an 8-byte
    // header, and the rule still passes.
    EXPECT_EQ(wav::checkNextChunkStart(99, 100), std::nullopt);
    EXPECT_EQ(wav::checkNextChunkStart(100, 100), WavRefusal::NoData);
    EXPECT_EQ(wav::checkNextChunkStart(101, 100), WavRefusal::NoData);
    // Cut to 32 bits this start would become 0, which lies before 100 and would pass, so the row
    // requires the comparison to be made in 64 bits.
    EXPECT_EQ(wav::checkNextChunkStart(std::uint64_t{1} << 32, 100), WavRefusal::NoData);
}

struct MessageCase {
    WavRefusal refusal;
    const char* message;
};

// The texts are compared to the letter, spaces before the punctuation included. Just the first two
// carry the file name, which must appear exactly as passed in; the doubled backslash in the source
// is a single one in the string.
TEST(WavRefusalMessage, IsTheProgramsOwnText) {
    const MessageCase cases[] = {
        {WavRefusal::NotAWavFile, "Not a WAV file : DIR\\SPEECH.WAV"},
        {WavRefusal::NotRiffWave, "Not a RIFF WAVE file : DIR\\SPEECH.WAV"},
        {WavRefusal::MissingFormatChunk, "Error in WAV file : missing format chunk !"},
        {WavRefusal::NotPcm, "Error : Only PCM wave files supported !"},
        {WavRefusal::NotMono, "Error : Only mono wave files supported !"},
        {WavRefusal::Not16Bit, "Error : Only 16-bit wave files supported !"},
        {WavRefusal::RateAbove16Bits, "Error : Only sample rates up to 65535 Hz supported !"},
        {WavRefusal::NoData, "Error : No data in wave file !"},
        {WavRefusal::MultipleBlocks, "Error : multiple blocks in wave file not supported !"},
    };
    // The loop covers just the rows listed above, so a new refusal needs a row of its own to be
    // tested.
    for (const MessageCase& c : cases)
        EXPECT_EQ(meristo::wavRefusalMessage(c.refusal, "DIR\\SPEECH.WAV"), c.message);
}

}  // namespace
