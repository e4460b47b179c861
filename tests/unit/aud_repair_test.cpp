// What a repair keeps (audformat.h's aud_repair_start and aud_repair_next),
// walked over a file in memory as a tool walks one on disk: each call given
// no more than the window from the chunk on. A file of five chunks, damaged
// or cut one way per row: the repaired bytes, each chunk's decision, and the
// sound the repaired file decodes to against the original's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "audformat.h"
#include "support/fixtures.hpp"
#include "support/signals.hpp"

namespace {

using namespace testing_support;

constexpr std::uint16_t RATE = 11025;

struct Decision {
    int action;
    aud_status reason;
    friend bool operator==(const Decision&, const Decision&) = default;
};
void PrintTo(const Decision& d, std::ostream* os) { *os << d.action << "/" << d.reason; }

struct Walked {
    Bytes file;  // the repaired file
    std::vector<Decision> decisions;
};

Walked repairOf(const Bytes& file) {
    Walked walked;
    aud_repair r;
    EXPECT_EQ(aud_repair_start(file.data(), std::min<std::size_t>(file.size(), 12), file.size(),
                               &r),
              AUD_OK);
    if (r.action == AUD_REPAIR_END) walked.decisions.push_back({r.action, r.reason});
    Bytes chunks;
    while (r.action != AUD_REPAIR_END) {
        const std::size_t window =
            std::min<std::size_t>(AUD_REPAIR_WINDOW,
                                  file.size() - static_cast<std::size_t>(r.offset));
        const Bytes given(file.begin() + static_cast<std::ptrdiff_t>(r.offset),
                          file.begin() + static_cast<std::ptrdiff_t>(r.offset + window));
        EXPECT_EQ(aud_repair_next(given.data(), given.size(), file.size(), &r), AUD_OK);
        walked.decisions.push_back({r.action, r.reason});
        if (r.action == AUD_REPAIR_END || r.action == AUD_REPAIR_DROP) continue;
        const auto codes = file.begin() + static_cast<std::ptrdiff_t>(r.chunk_offset + 8);
        chunks.insert(chunks.end(), r.chunk_header, r.chunk_header + 8);
        chunks.insert(chunks.end(), codes, codes + r.comp_size);
    }
    walked.file = joined({Bytes(r.file_header, r.file_header + 12), chunks});
    return walked;
}

Bytes pcmOfFile(const Bytes& aud) {
    aud_decoded decoded;
    EXPECT_EQ(aud_decode_file(aud.data(), aud.size(), 0, &decoded), AUD_OK);
    Bytes pcm(reinterpret_cast<const std::uint8_t*>(decoded.samples),
              reinterpret_cast<const std::uint8_t*>(decoded.samples) + decoded.pcm_bytes);
    aud_decoded_free(&decoded);
    return pcm;
}

// 5000 samples: four chunks of 512 code bytes at 12, 532, 1052, 1572, and
// one of 452 at 2092; 2552 bytes.
const Bytes FIVE = audFileOf(RATE, sweepOfLength(5000, RATE, 200, 3000, 9000));
constexpr std::size_t THIRD = 1052;
constexpr std::size_t FIFTH = 2092;

const Decision KEEP{AUD_REPAIR_KEEP, AUD_OK};
const Decision END{AUD_REPAIR_END, AUD_OK};

struct RepairCase {
    const char* what;
    Bytes file;
    std::optional<Bytes> repaired;  // none: nothing to write
    std::vector<Decision> decisions;
    bool soundKept = true;  // the repaired file decodes to the start of the original's sound
};
void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.what; }

Bytes headerOfChunks(const Bytes& chunks, std::uint32_t pcmBytes) {
    return audHeader(RATE, static_cast<std::uint32_t>(chunks.size()), pcmBytes);
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

std::vector<RepairCase> repairCases() {
    const Bytes twoChunks = slice(FIVE, 12, THIRD);
    const Bytes fourChunks = slice(FIVE, 12, FIFTH);
    // Cut 100 bytes before the end: the last chunk keeps 352 of its 452 codes.
    const Bytes cutShort =
        joined({fourChunks, audChunkHeader(352, 1408), slice(FIVE, FIFTH + 8, FIVE.size() - 100)});
    // A chunk whose outSize is above the limit, and 4 x compSize too.
    const std::vector<AudChunk> tooLarge{{100, 400, {}}, {20000, 0xFFFF, {}}, {100, 400, {}}};
    const Bytes withTooLarge = audFile(RATE, tooLarge);
    const Bytes keptAroundIt = joined(
        {slice(withTooLarge, 12, 120), slice(withTooLarge, 120 + 8 + 20000, withTooLarge.size())});
    return {
        {"consistent", FIVE, FIVE, {KEEP, KEEP, KEEP, KEEP, KEEP, END}},
        {"idOfTheThirdMended",
         withByte(FIVE, THIRD + 4, FIVE[THIRD + 4] ^ 0x10),
         FIVE,
         {KEEP, KEEP, {AUD_REPAIR_MEND, AUD_ERROR_WRONG_CHUNK_ID}, KEEP, KEEP, END}},
        {"outSizeOfTheThirdMended",
         withByte(withByte(FIVE, THIRD + 2, 0xFF), THIRD + 3, 0xFF),
         FIVE,
         {KEEP, KEEP, {AUD_REPAIR_MEND, AUD_ERROR_CHUNK_TOO_LARGE}, KEEP, KEEP, END}},
        {"idOfTheLastMendedAtTheEnd",
         withByte(FIVE, FIFTH + 5, 0x00),
         FIVE,
         {KEEP, KEEP, KEEP, KEEP, {AUD_REPAIR_MEND, AUD_ERROR_WRONG_CHUNK_ID}, END}},
        {"damagedHeaderThatLeadsNowhere",
         withByte(withByte(FIVE, THIRD + 4, 0), THIRD + 1, 0x30),
         joined({headerOfChunks(twoChunks, 4096), twoChunks}),
         {KEEP, KEEP, {AUD_REPAIR_END, AUD_ERROR_WRONG_CHUNK_ID}}},
        {"tooLargeEvenMendedIsDropped",
         withTooLarge,
         joined({headerOfChunks(keptAroundIt, 800), keptAroundIt}),
         {KEEP, {AUD_REPAIR_DROP, AUD_ERROR_CHUNK_TOO_LARGE}, KEEP, END},
         false},
        {"cutInTheLastChunksCodes",
         withLength(FIVE, FIVE.size() - 100),
         joined({headerOfChunks(cutShort, 4 * 2048 + 1408), cutShort}),
         {KEEP, KEEP, KEEP, KEEP, {AUD_REPAIR_SHORTEN, AUD_ERROR_TRUNCATED_CHUNK}, END}},
        {"cutInAChunkHeader",
         withLength(FIVE, FIFTH + 5),
         joined({headerOfChunks(fourChunks, 4 * 2048), fourChunks}),
         {KEEP, KEEP, KEEP, KEEP, {AUD_REPAIR_END, AUD_ERROR_TRUNCATED_CHUNK}}},
        {"headerOfZeroSizes",
         joined({audHeader(RATE, 0, 0), slice(FIVE, 12, FIVE.size())}),
         FIVE,
         {KEEP, KEEP, KEEP, KEEP, KEEP, END}},
        {"bytesAfterTheChunks",
         joined({FIVE, Bytes(30, 0xEE)}),
         FIVE,
         {KEEP, KEEP, KEEP, KEEP, KEEP, {AUD_REPAIR_END, AUD_ERROR_WRONG_CHUNK_ID}}},
        {"notAValidAudFile",
         withByte(FIVE, 10, 1),
         std::nullopt,
         {{AUD_REPAIR_END, AUD_ERROR_NOT_VALID_AUD_FILE}}},
        {"unsupportedAudFile",
         withByte(FIVE, 11, 1),
         std::nullopt,
         {{AUD_REPAIR_END, AUD_ERROR_UNSUPPORTED_AUD_FILE}}},
        {"shorterThanAHeader",
         withLength(FIVE, 11),
         std::nullopt,
         {{AUD_REPAIR_END, AUD_ERROR_NOT_AN_AUD_FILE}}},
    };
}

class AudRepair : public ::testing::TestWithParam<RepairCase> {};

TEST_P(AudRepair, KeepsWhatItCan) {
    const RepairCase& c = GetParam();
    const Walked walked = repairOf(c.file);
    EXPECT_EQ(walked.decisions, c.decisions);
    if (!c.repaired) return;
    EXPECT_TRUE(walked.file == *c.repaired) << "not the repaired bytes";
    if (!c.soundKept) return;
    // The repaired file decodes to the original's sound, up to where the
    // file was cut or damaged beyond mending.
    const Bytes original = pcmOfFile(FIVE);
    const Bytes sound = pcmOfFile(walked.file);
    EXPECT_TRUE(sound.size() <= original.size() &&
                std::equal(sound.begin(), sound.end(), original.begin()));
}

INSTANTIATE_TEST_SUITE_P(Audformat, AudRepair, ::testing::ValuesIn(repairCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

TEST(AudRepairCalls, RefuseWhatTheyCannotUse) {
    aud_repair r;
    EXPECT_EQ(aud_repair_start(FIVE.data(), 12, FIVE.size(), nullptr), AUD_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(aud_repair_start(FIVE.data(), 11, FIVE.size(), &r), AUD_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(aud_repair_start(FIVE.data(), 12, FIVE.size(), &r), AUD_OK);
    const aud_repair before = r;
    // Fewer bytes than the window, with more of the file after them.
    EXPECT_EQ(aud_repair_next(FIVE.data() + 12, 600, FIVE.size(), &r), AUD_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(aud_repair_next(nullptr, 0, FIVE.size(), &r), AUD_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(aud_repair_next(FIVE.data() + 12, FIVE.size() - 12, 5, &r),
              AUD_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0);
}

}  // namespace
