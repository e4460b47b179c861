// The rules an AUD header, the file's length and each chunk header must pass,
// over header bytes as they stand in a file, by the checks and by the reader
// that applies them (which must give the same on every row). A file header: 16-bit sample
// rate, 32-bit dataSize, 32-bit outSize, flags, type. A chunk header: 16-bit
// compSize, 16-bit outSize, 32-bit id. All little-endian.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "audformat/aud_records.hpp"
#include "audformat/aud_checks.hpp"
#include "audformat/aud_reader.hpp"
#include "tolvane/aud_messages.hpp"

namespace {

using aud::AudChunkProblem;
using aud::AudRefusal;

struct HeaderCase {
    const char* what;
    std::array<std::uint8_t, 12> header;
    std::uint64_t fileLength;
    std::optional<AudRefusal> refusal;
};

class AudHeaderChecks : public ::testing::TestWithParam<HeaderCase> {};

// The first event of a reader of a file of fileLength bytes that begins with
// bytes: the header's refusal, or none when it gives the Header event.
std::optional<aud::Status> readerRefusal(const std::uint8_t* bytes, std::size_t size,
                                         std::uint64_t fileLength) {
    aud::AudReaderOptions options;
    options.fileLength = fileLength;
    aud::AudReader reader(options);
    reader.feed({bytes, size});
    for (;;) {
        const aud::AudStep step = reader.next();
        if (step.event == aud::AudEvent::Header) return std::nullopt;
        if (step.event == aud::AudEvent::End) return step.status;
        if (step.event == aud::AudEvent::NeedInput) return aud::Status::TruncatedChunk;
    }
}

std::optional<aud::Status> statusOf(std::optional<AudRefusal> refusal) {
    if (!refusal) return std::nullopt;
    return static_cast<aud::Status>(static_cast<int>(aud::Status::NotAnAudFile) +
                                    static_cast<int>(*refusal));
}

TEST_P(AudHeaderChecks, NameTheFirstRuleBroken) {
    const HeaderCase& c = GetParam();
    const aud::AudHeader header = aud::parseAudHeader(c.header.data());
    EXPECT_EQ(aud::checkAudHeader(header, c.fileLength), c.refusal);
    EXPECT_EQ(readerRefusal(c.header.data(), c.header.size(), c.fileLength), statusOf(c.refusal));
}

constexpr std::uint64_t TWO_32 = std::uint64_t{1} << 32;

INSTANTIATE_TEST_SUITE_P(
    Tolvane, AudHeaderChecks,
    ::testing::Values(
        HeaderCase{"oneChunkHeader",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   20,
                   std::nullopt},
        HeaderCase{"outSizeIsNotChecked",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x63},
                   20,
                   std::nullopt},
        HeaderCase{"largestDataSize",
                   {0x22, 0x56, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   TWO_32 + 11,
                   std::nullopt},
        // Shorter than a header: refused before any field counts.
        HeaderCase{"elevenBytes",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x63},
                   11,
                   AudRefusal::NotAnAudFile},
        HeaderCase{"emptyFile",
                   {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                   0,
                   AudRefusal::NotAnAudFile},
        HeaderCase{"oneByteMore",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   21,
                   AudRefusal::WrongFileSize},
        HeaderCase{"oneByteLess",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   19,
                   AudRefusal::WrongFileSize},
        // The length is compared in full, not in its low 32 bits.
        HeaderCase{"lengthOffBy2To32",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   TWO_32 + 20,
                   AudRefusal::WrongFileSize},
        HeaderCase{"wrongSizeBeforeUnknownFlags",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x07},
                   21,
                   AudRefusal::WrongFileSize},
        HeaderCase{"flags1",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x63},
                   20,
                   AudRefusal::NotValidAudFile},
        HeaderCase{"flags3",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x63},
                   20,
                   AudRefusal::NotValidAudFile},
        HeaderCase{"type2",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x02},
                   20,
                   AudRefusal::NotValidAudFile},
        HeaderCase{"unknownTypeBeforeUnsupportedFlags",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02},
                   20,
                   AudRefusal::NotValidAudFile},
        HeaderCase{"flags0Type99",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x63},
                   20,
                   AudRefusal::UnsupportedAudFile},
        HeaderCase{"flags2Type1",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01},
                   20,
                   AudRefusal::UnsupportedAudFile},
        HeaderCase{"flags0Type1",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},
                   20,
                   AudRefusal::UnsupportedAudFile},
        HeaderCase{"unsupportedBeforeEmpty",
                   {0x22, 0x56, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x63},
                   12,
                   AudRefusal::UnsupportedAudFile},
        HeaderCase{"headerAlone",
                   {0x22, 0x56, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   12,
                   AudRefusal::EmptyAud},
        HeaderCase{"lessThanAChunkHeader",
                   {0x22, 0x56, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   19,
                   AudRefusal::EmptyAud}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

TEST(AudLengthCheck, RefusesOnlyWhatCannotHoldAHeader) {
    EXPECT_EQ(aud::checkAudLength(0), AudRefusal::NotAnAudFile);
    EXPECT_EQ(aud::checkAudLength(11), AudRefusal::NotAnAudFile);
    EXPECT_EQ(aud::checkAudLength(12), std::nullopt);
}

struct ChunkCase {
    const char* what;
    std::array<std::uint8_t, 8> chunk;
    std::optional<AudChunkProblem> problem;
};

class AudChunkChecks : public ::testing::TestWithParam<ChunkCase> {};

// What a reader gives after the header for a file of this one chunk, its
// codes not fed yet: a chunk the rules let through then waits for them.
aud::AudStep readerAfterHeader(const std::array<std::uint8_t, 8>& chunk) {
    const std::uint32_t dataSize = 8 + static_cast<std::uint32_t>(chunk[0] | chunk[1] << 8);
    std::array<std::uint8_t, 20> file{};
    aud::serializeAudHeader(aud::makeAudHeader(22050, dataSize, 0), file.data());
    std::copy(chunk.begin(), chunk.end(), file.begin() + 12);
    aud::AudReaderOptions options;
    options.fileLength = 12 + dataSize;
    aud::AudReader reader(options);
    reader.feed(file);
    reader.next();  // the Header
    return reader.next();
}

TEST_P(AudChunkChecks, NameTheFirstRuleBroken) {
    const ChunkCase& c = GetParam();
    const aud::AudChunkHeader chunk = aud::parseAudChunkHeader(c.chunk.data());
    EXPECT_EQ(aud::checkAudChunk(chunk), c.problem);
    const aud::AudStep step = readerAfterHeader(c.chunk);
    if (c.problem == AudChunkProblem::WrongChunkSize) {
        EXPECT_EQ(step.event, aud::AudEvent::Warning);
    } else if (c.problem) {
        EXPECT_EQ(step.status, *c.problem == AudChunkProblem::WrongChunkId
                                   ? aud::Status::WrongChunkId
                                   : aud::Status::ChunkTooLarge);
    } else {
        EXPECT_TRUE(step.event == aud::AudEvent::NeedInput || step.event == aud::AudEvent::Pcm);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tolvane, AudChunkChecks,
    ::testing::Values(
        // 512 codes that decode to 2048 bytes, as an encoder writes them.
        ChunkCase{"plain", {0x00, 0x02, 0x00, 0x08, 0xAF, 0xDE, 0x00, 0x00}, std::nullopt},
        ChunkCase{"emptyChunk", {0x00, 0x00, 0x00, 0x00, 0xAF, 0xDE, 0x00, 0x00}, std::nullopt},
        // More PCM than the codes decode to: filled, not a problem.
        ChunkCase{"longerThanItsCodes",
                  {0x01, 0x00, 0x10, 0x00, 0xAF, 0xDE, 0x00, 0x00},
                  std::nullopt},
        ChunkCase{"largestOutSize", {0xFC, 0x3F, 0xF0, 0xFF, 0xAF, 0xDE, 0x00, 0x00}, std::nullopt},
        ChunkCase{"shorterThanItsCodes",
                  {0x00, 0x02, 0xFE, 0x07, 0xAF, 0xDE, 0x00, 0x00},
                  AudChunkProblem::WrongChunkSize},
        ChunkCase{"oddOutSize",
                  {0x01, 0x00, 0x05, 0x00, 0xAF, 0xDE, 0x00, 0x00},
                  AudChunkProblem::WrongChunkSize},
        ChunkCase{"oneByteTooLarge",
                  {0x00, 0x02, 0xF1, 0xFF, 0xAF, 0xDE, 0x00, 0x00},
                  AudChunkProblem::ChunkTooLarge},
        ChunkCase{"tooLargeBeforeWrongSize",
                  {0xFF, 0xFF, 0xFF, 0xFF, 0xAF, 0xDE, 0x00, 0x00},
                  AudChunkProblem::ChunkTooLarge},
        // The id is all 32 bits: 0x0000DEAF.
        ChunkCase{"idHighBitsSet",
                  {0x00, 0x02, 0x00, 0x08, 0xAF, 0xDE, 0x01, 0x00},
                  AudChunkProblem::WrongChunkId},
        ChunkCase{"idByteSwapped",
                  {0x00, 0x02, 0x00, 0x08, 0xDE, 0xAF, 0x00, 0x00},
                  AudChunkProblem::WrongChunkId},
        ChunkCase{"wrongIdBeforeTooLarge",
                  {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00},
                  AudChunkProblem::WrongChunkId}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

TEST(AudChunkProblems, OnlyAWrongSizeLetsTheFileGoOn) {
    EXPECT_TRUE(aud::endsTheFile(AudChunkProblem::WrongChunkId));
    EXPECT_TRUE(aud::endsTheFile(AudChunkProblem::ChunkTooLarge));
    EXPECT_FALSE(aud::endsTheFile(AudChunkProblem::WrongChunkSize));
}

struct MessageCase {
    aud::Status refusal;
    const char* message;
};

TEST(AudRefusalMessage, IsTheProgramsOwnText) {
    const MessageCase cases[] = {
        {aud::Status::NotAnAudFile, "Not an AUD file : DIR\\SPEECH.AUD"},
        {aud::Status::WrongFileSize, "Wrong file size : DIR\\SPEECH.AUD"},
        {aud::Status::NotValidAudFile, "Not a valid AUD file : DIR\\SPEECH.AUD"},
        {aud::Status::UnsupportedAudFile, "Unsupported AUD file !"},
        {aud::Status::EmptyAud, "Empty AUD !"},
    };
    for (const MessageCase& c : cases)
        EXPECT_EQ(tolvane::endingFor(c.refusal, "DIR\\SPEECH.AUD", "OUT.WAV").message, c.message);
}

}  // namespace
