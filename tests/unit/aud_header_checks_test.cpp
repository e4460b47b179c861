// The rules an AUD header and the file's length must pass, over header bytes
// as they stand in a file: 16-bit sample rate, 32-bit dataSize, 32-bit
// outSize, flags, type; all little-endian.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "audformat/aud_records.hpp"
#include "tolvane/aud_header_checks.hpp"

namespace {

using tolvane::AudRefusal;

// One row of the table. The header bytes and the file length are given apart, so a length past 4
// GiB can be checked without making such a file. An empty refusal means that the header passes.
struct HeaderCase {
    const char* what;
    std::array<std::uint8_t, 12> header;
    std::uint64_t fileLength;
    std::optional<AudRefusal> refusal;
};

class AudHeaderChecks : public ::testing::TestWithParam<HeaderCase> {};

// The parser is given the full 12-byte array even where fileLength is 0 or 11, so it reads no
// further than the row holds; only the length passed on tells the check that the file is shorter.
// Comparing optionals fails the row both for the wrong refusal and for a refusal where none is
// due.
TEST_P(AudHeaderChecks, NameTheFirstRuleBroken) {
    const HeaderCase& c = GetParam();
    const aud::AudHeader header = aud::parseAudHeader(c.header.data());
    EXPECT_EQ(tolvane::checkAudHeader(header, c.fileLength), c.refusal);
}

// The braces make the 1 a 64-bit value before the shift: shifting a 32-bit int by 32 is undefined.
constexpr std::uint64_t TWO_32 = std::uint64_t{1} << 32;

// In most rows bytes 22 56 are the rate 0x5622 = 22050 and 08 00 00 00 is dataSize 8, so the right
// length is 12 + 8 = 20. With dataSize FFFFFFFF it is 2^32 + 11. Rows that break two rules fix the
// order: too short for a header, wrong size, unknown flags or type, a known pair that is
// unsupported, and last fewer than 8 data bytes. The lambda makes each row's name part of the
// test's name, so names must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Tolvane, AudHeaderChecks,
    ::testing::Values(
        HeaderCase{"oneChunkHeader",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   20, std::nullopt},
        HeaderCase{"outSizeIsNotChecked",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x63},
                   20, std::nullopt},
        HeaderCase{"largestDataSize",
                   {0x22, 0x56, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   TWO_32 + 11, std::nullopt},
        // Shorter than a header: refused before any field counts.
        HeaderCase{"elevenBytes",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x63},
                   11, AudRefusal::NotAnAudFile},
        HeaderCase{"emptyFile",
                   {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                   0, AudRefusal::NotAnAudFile},
        HeaderCase{"oneByteMore",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   21, AudRefusal::WrongFileSize},
        HeaderCase{"oneByteLess",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   19, AudRefusal::WrongFileSize},
        // The length is compared in full, not in its low 32 bits.
        HeaderCase{"lengthOffBy2To32",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   TWO_32 + 20, AudRefusal::WrongFileSize},
        HeaderCase{"wrongSizeBeforeUnknownFlags",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x07},
                   21, AudRefusal::WrongFileSize},
        HeaderCase{"flags1",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x63},
                   20, AudRefusal::NotValidAudFile},
        HeaderCase{"flags3",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x63},
                   20, AudRefusal::NotValidAudFile},
        HeaderCase{"type2",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x02},
                   20, AudRefusal::NotValidAudFile},
        HeaderCase{"unknownTypeBeforeUnsupportedFlags",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02},
                   20, AudRefusal::NotValidAudFile},
        HeaderCase{"flags0Type99",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x63},
                   20, AudRefusal::UnsupportedAudFile},
        HeaderCase{"flags2Type1",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01},
                   20, AudRefusal::UnsupportedAudFile},
        HeaderCase{"flags0Type1",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},
                   20, AudRefusal::UnsupportedAudFile},
        HeaderCase{"unsupportedBeforeEmpty",
                   {0x22, 0x56, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x63},
                   12, AudRefusal::UnsupportedAudFile},
        HeaderCase{"headerAlone",
                   {0x22, 0x56, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   12, AudRefusal::EmptyAud},
        HeaderCase{"lessThanAChunkHeader",
                   {0x22, 0x56, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   19, AudRefusal::EmptyAud}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

// The length is judged here before there is a header to parse, so 11 and 12 are the two sides of
// the bound. Passing says nothing about the content: the row headerAlone above is also 12 bytes
// long and is refused as EmptyAud.
TEST(AudLengthCheck, RefusesOnlyWhatCannotHoldAHeader) {
    EXPECT_EQ(tolvane::checkAudLength(0), AudRefusal::NotAnAudFile);
    EXPECT_EQ(tolvane::checkAudLength(11), AudRefusal::NotAnAudFile);
    EXPECT_EQ(tolvane::checkAudLength(12), std::nullopt);
}

// Pairs a refusal with its whole text, so a change in spacing or punctuation fails the test too.
struct MessageCase {
    AudRefusal refusal;
    const char* message;
};

// The path goes into each call, but only the first three texts show it; the last two must come out
// without it.
TEST(AudRefusalMessage, IsTheProgramsOwnText) {
    // The doubled backslash is C++ escaping: the text holds a single one, as does the path passed
    // below.
    const MessageCase cases[] = {
        {AudRefusal::NotAnAudFile, "Not an AUD file : DIR\\SPEECH.AUD"},
        {AudRefusal::WrongFileSize, "Wrong file size : DIR\\SPEECH.AUD"},
        {AudRefusal::NotValidAudFile, "Not a valid AUD file : DIR\\SPEECH.AUD"},
        {AudRefusal::UnsupportedAudFile, "Unsupported AUD file !"},
        {AudRefusal::EmptyAud, "Empty AUD !"},
    };
    for (const MessageCase& c : cases)
        EXPECT_EQ(tolvane::audRefusalMessage(c.refusal, "DIR\\SPEECH.AUD"), c.message);
}

}  // namespace
