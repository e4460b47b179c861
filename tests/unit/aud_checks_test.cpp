// The rules an AUD header, the file's length and each chunk header must pass,
// over header bytes as they stand in a file, through the reader that applies
// them: it must refuse, warn or go on as each row says. A file header: 16-bit sample
// rate, 32-bit dataSize, 32-bit outSize, flags, type. A chunk header: 16-bit
// compSize, 16-bit outSize, 32-bit id. All little-endian.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "audformat/aud_reader.hpp"
#include "audformat/aud_records.hpp"
#include "tolvane/aud_messages.hpp"

namespace {

using aud::Status;

struct HeaderCase {
    const char* what;
    std::array<std::uint8_t, 12> header;
    std::uint64_t fileLength;
    std::optional<Status> refusal;
};

class AudHeaderChecks : public ::testing::TestWithParam<HeaderCase> {};

// The first event of a reader of a file of fileLength bytes that begins with
// bytes: the header's refusal, or none when it gives the Header event.
std::optional<aud::Status> readerRefusal(const std::uint8_t* bytes, std::size_t size,
                                         std::uint64_t fileLength) {
    aud::AudReaderOptions options;
    options.fileLength = fileLength;
    aud::AudReader reader(options);
    EXPECT_EQ(reader.feed({bytes, size}), aud::Status::Ok);
    for (;;) {
        const aud::AudStep step = reader.next();
        if (step.event == aud::AudEvent::Header) return std::nullopt;
        if (step.event == aud::AudEvent::End) return step.status;
        if (step.event == aud::AudEvent::NeedInput) return aud::Status::TruncatedChunk;
    }
}

TEST_P(AudHeaderChecks, NameTheFirstRuleBroken) {
    const HeaderCase& c = GetParam();
    EXPECT_EQ(readerRefusal(c.header.data(), c.header.size(), c.fileLength), c.refusal);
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
                   Status::NotAnAudFile},
        HeaderCase{"emptyFile",
                   {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                   0,
                   Status::NotAnAudFile},
        HeaderCase{"oneByteMore",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   21,
                   Status::WrongFileSize},
        HeaderCase{"oneByteLess",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   19,
                   Status::WrongFileSize},
        // The length is compared in full, not in its low 32 bits.
        HeaderCase{"lengthOffBy2To32",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   TWO_32 + 20,
                   Status::WrongFileSize},
        HeaderCase{"wrongSizeBeforeUnknownFlags",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x07},
                   21,
                   Status::WrongFileSize},
        HeaderCase{"flags1",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x63},
                   20,
                   Status::NotValidAudFile},
        HeaderCase{"flags3",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x63},
                   20,
                   Status::NotValidAudFile},
        HeaderCase{"type2",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x02},
                   20,
                   Status::NotValidAudFile},
        HeaderCase{"unknownTypeBeforeUnsupportedFlags",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02},
                   20,
                   Status::NotValidAudFile},
        HeaderCase{"flags0Type99",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x63},
                   20,
                   Status::UnsupportedAudFile},
        HeaderCase{"flags2Type1",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01},
                   20,
                   Status::UnsupportedAudFile},
        HeaderCase{"flags0Type1",
                   {0x22, 0x56, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},
                   20,
                   Status::UnsupportedAudFile},
        HeaderCase{"unsupportedBeforeEmpty",
                   {0x22, 0x56, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x63},
                   12,
                   Status::UnsupportedAudFile},
        HeaderCase{"headerAlone",
                   {0x22, 0x56, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   12,
                   Status::EmptyAud},
        HeaderCase{"lessThanAChunkHeader",
                   {0x22, 0x56, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x63},
                   19,
                   Status::EmptyAud}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

struct ChunkCase {
    const char* what;
    std::array<std::uint8_t, 8> chunk;
    // What the reader gives after the header: Status::Ok for a chunk it goes
    // on to decode, WrongChunkId or ChunkTooLarge for one the file ends at.
    Status ending;
    bool wrongSize;  // a WrongChunkSize warning first, and the chunk still decoded
};

class AudChunkChecks : public ::testing::TestWithParam<ChunkCase> {};

// What a reader gives after the header of a file of this one chunk, its
// codes not fed yet: whether the chunk's sizes were warned of, then the next
// step. A chunk the rules let through then waits for its codes (or, with none,
// gives its PCM); one they refuse ends the file.
struct AfterHeader {
    bool warnedOfSize = false;
    aud::AudStep step;
};

AfterHeader readerAfterHeader(const std::array<std::uint8_t, 8>& chunk) {
    const std::uint32_t dataSize = 8 + static_cast<std::uint32_t>(chunk[0] | chunk[1] << 8);
    std::array<std::uint8_t, 20> file{};
    aud::serializeAudHeader(aud::makeAudHeader(22050, dataSize, 0), file.data());
    std::copy(chunk.begin(), chunk.end(), file.begin() + 12);
    aud::AudReaderOptions options;
    options.fileLength = 12 + dataSize;
    aud::AudReader reader(options);
    EXPECT_EQ(reader.feed(file), aud::Status::Ok);
    reader.next();  // the Header
    AfterHeader after;
    after.step = reader.next();
    if (after.step.event == aud::AudEvent::Warning &&
        after.step.warning.kind == aud::DecodeWarningKind::WrongChunkSize) {
        after.warnedOfSize = true;
        after.step = reader.next();
    }
    after.step.pcm = {};  // the reader's own room goes with it
    return after;
}

TEST_P(AudChunkChecks, NameTheFirstRuleBroken) {
    const ChunkCase& c = GetParam();
    const AfterHeader after = readerAfterHeader(c.chunk);
    EXPECT_EQ(after.warnedOfSize, c.wrongSize);
    if (c.ending == Status::Ok) {
        EXPECT_TRUE(after.step.event == aud::AudEvent::NeedInput ||
                    after.step.event == aud::AudEvent::Pcm)
            << static_cast<int>(after.step.event);
    } else {
        EXPECT_EQ(after.step.event, aud::AudEvent::End);
        EXPECT_EQ(after.step.status, c.ending);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tolvane, AudChunkChecks,
    ::testing::Values(
        // 512 codes that decode to 2048 bytes, as an encoder writes them.
        ChunkCase{"plain", {0x00, 0x02, 0x00, 0x08, 0xAF, 0xDE, 0x00, 0x00}, Status::Ok, false},
        ChunkCase{
            "emptyChunk", {0x00, 0x00, 0x00, 0x00, 0xAF, 0xDE, 0x00, 0x00}, Status::Ok, false},
        // More PCM than the codes decode to: filled, not a problem.
        ChunkCase{"longerThanItsCodes",
                  {0x01, 0x00, 0x10, 0x00, 0xAF, 0xDE, 0x00, 0x00},
                  Status::Ok,
                  false},
        ChunkCase{
            "largestOutSize", {0xFC, 0x3F, 0xF0, 0xFF, 0xAF, 0xDE, 0x00, 0x00}, Status::Ok, false},
        ChunkCase{"shorterThanItsCodes",
                  {0x00, 0x02, 0xFE, 0x07, 0xAF, 0xDE, 0x00, 0x00},
                  Status::Ok,
                  true},
        ChunkCase{"oddOutSize", {0x01, 0x00, 0x05, 0x00, 0xAF, 0xDE, 0x00, 0x00}, Status::Ok, true},
        ChunkCase{"oneByteTooLarge",
                  {0x00, 0x02, 0xF1, 0xFF, 0xAF, 0xDE, 0x00, 0x00},
                  Status::ChunkTooLarge,
                  false},
        ChunkCase{"tooLargeBeforeWrongSize",
                  {0xFF, 0xFF, 0xFF, 0xFF, 0xAF, 0xDE, 0x00, 0x00},
                  Status::ChunkTooLarge,
                  false},
        // The id is all 32 bits: 0x0000DEAF.
        ChunkCase{"idHighBitsSet",
                  {0x00, 0x02, 0x00, 0x08, 0xAF, 0xDE, 0x01, 0x00},
                  Status::WrongChunkId,
                  false},
        ChunkCase{"idByteSwapped",
                  {0x00, 0x02, 0x00, 0x08, 0xDE, 0xAF, 0x00, 0x00},
                  Status::WrongChunkId,
                  false},
        ChunkCase{"wrongIdBeforeTooLarge",
                  {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00},
                  Status::WrongChunkId,
                  false}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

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
