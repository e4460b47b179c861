// The one walk of a WAV file to its samples: the same bytes give the same
// events whatever pieces they come in, whether the caller streams through
// every byte or seeks over the chunks passed by, and whether the length is
// known; the samples start where the walk says, with the bytes it held. The
// single rules and their messages are in wav_checks_test.cpp, the programs'
// behaviour on whole files in meristo_cli_test.cpp and audkit_test.cpp.

#include <gtest/gtest.h>

#include <vector>

#include "support/fixtures.hpp"
#include "support/streams.hpp"
#include "wavformat/riff_reader.hpp"

namespace {

using namespace testing_support;
using wav::RiffEvent;
using wav::RiffStep;
using wav::WavRefusal;

constexpr std::uint32_t RATE = 22050;

struct WalkCase {
    const char* what;
    Bytes file;
    std::optional<WavRefusal> refusal;  // none: the Data event, then End
    std::uint64_t dataOffset = 0;       // where the samples start
};

Bytes prefixAndFmtOfSize(std::uint32_t fmtSize) {
    ByteWriter w;
    w.text("RIFF").u32(0).text("WAVE").text("fmt ").u32(fmtSize);
    return w.bytes;
}

std::vector<WalkCase> files() {
    const Samples samples{1, -2, 3, -4, 5, 600, -700, 8000};
    const Bytes pcm = pcmOf(samples);
    const Bytes data = riffChunk("data", pcm);
    // A format chunk of size 8: its next chunk, "data", starts at 28, within
    // the 42 bytes taken first, and the format's fields run on into it: the
    // bits per sample are the data size's high half.
    ByteWriter early;
    early.raw(prefixAndFmtOfSize(8)).u16(1).u16(1).u32(RATE);
    early.text("data").u32(0x00100000).raw(pcm);
    return {
        {"canonical", wavFile(RATE, samples), std::nullopt, 44},
        {"chunksBeforeData",
         riffFile({pcmFmtChunk(RATE), riffChunk("LIST", Bytes(7, 'x')),
                   riffChunk("fact", {1, 0, 0, 0}), data}),
         std::nullopt, 20 + 16 + 16 + 12 + 8},
        {"fmtOfSize18", riffFile({fmtChunk(1, 1, RATE, 16, 2), data}), std::nullopt, 20 + 18 + 8},
        {"dataWithinTheFirstBytes", early.bytes, std::nullopt, 36},
        {"tooShort", withLength(wavFile(RATE, {}), 41), WavRefusal::NotAWavFile},
        {"notRiff", withByte(wavFile(RATE, samples), 3, 'X'), WavRefusal::NotAWavFile},
        {"notWave", withByte(wavFile(RATE, samples), 11, 'X'), WavRefusal::NotRiffWave},
        {"listFirst", riffFile({riffChunk("LIST", Bytes(16, 0)), pcmFmtChunk(RATE), data}),
         WavRefusal::MissingFormatChunk},
        {"stereo", riffFile({fmtChunk(1, 2, RATE, 16), data}), WavRefusal::NotMono},
        {"noData", riffFile({pcmFmtChunk(RATE), riffChunk("LIST", Bytes(9, 'x'))}),
         WavRefusal::NoData},
        {"skipPastTheEnd",
         riffFile({pcmFmtChunk(RATE), riffChunk("junk", Bytes(4, 0), 0x7FFFFFF0u), data}),
         WavRefusal::NoData},
        {"wavl", riffFile({pcmFmtChunk(RATE), riffChunk("wavl", pcm)}), WavRefusal::MultipleBlocks},
        // The first header after "fmt " is read with no test of the end.
        {"fmtEndsTheFile", withLength(wavFile(RATE, {}), 42), WavRefusal::ChunkHeaderCut},
        {"headerCut",
         withLength(riffFile({pcmFmtChunk(RATE), riffChunk("LIST", Bytes(4, 0)), data}),
                    36 + 12 + 3),
         WavRefusal::ChunkHeaderCut},
    };
}

wav::RiffReaderOptions lengthOf(const Bytes& file) { return {.fileLength = file.size()}; }

TEST(RiffReader, PiecesReachAndLengthGiveTheWalkOfOnePiece) {
    for (const WalkCase& c : files()) {
        SCOPED_TRACE(c.what);
        const WalkRecord whole = walkInPieces(c.file, lengthOf(c.file), wholePieces());
        EXPECT_EQ(whole.refusal, c.refusal);
        if (!c.refusal) {
            EXPECT_EQ(whole.events,
                      (std::vector<RiffEvent>{RiffEvent::Format, RiffEvent::Data, RiffEvent::End}));
            EXPECT_EQ(whole.dataOffset, c.dataOffset);
            EXPECT_EQ(whole.afterData,
                      Bytes(c.file.begin() + static_cast<std::ptrdiff_t>(c.dataOffset),
                            c.file.end()));
        } else {
            EXPECT_EQ(whole.events.back(), RiffEvent::End);
        }
        for (const wav::RiffReaderOptions& options : {lengthOf(c.file), wav::RiffReaderOptions{}}) {
            for (const Reach reach : {Reach::Stream, Reach::Seek}) {
                EXPECT_EQ(walkInPieces(c.file, options, piecesOf(1), reach), whole);
                EXPECT_EQ(walkInPieces(c.file, options, piecesOf(7), reach), whole);
                EXPECT_EQ(walkInPieces(c.file, options, randomPieces(3, 50), reach), whole);
                EXPECT_EQ(walkInPieces(c.file, options, wholePieces(), reach), whole);
            }
        }
    }
}

// A caller that seeks is asked for the records alone: the chunks passed over
// never reach it, however large they declare themselves.
TEST(RiffReader, ACallerThatSeeksReadsOnlyTheRecords) {
    const Bytes skipped(100000, 'x');
    const Bytes file =
        riffFile({pcmFmtChunk(RATE), riffChunk("LIST", skipped), riffChunk("data", {})});
    std::uint64_t fed = 0;
    const WalkRecord seeking = walkInPieces(file, lengthOf(file), piecesOf(8), Reach::Seek, &fed);
    EXPECT_EQ(seeking.events.back(), RiffEvent::End);
    EXPECT_EQ(seeking.dataOffset, file.size());
    EXPECT_EQ(fed, 42u + 2u + 8u);  // the first bytes, the rest of LIST's header, data's header
    walkInPieces(file, {}, piecesOf(4096), Reach::Stream, &fed);
    EXPECT_EQ(fed, file.size());
}

TEST(RiffReader, RefusesFeedsAndSkipsOutOfTurn) {
    const Bytes file = wavFile(RATE, {1, 2, 3});
    wav::RiffReader reader;
    EXPECT_FALSE(reader.feed({static_cast<const std::uint8_t*>(nullptr), 3}));
    RiffStep step = reader.next();
    ASSERT_EQ(step.event, RiffEvent::NeedInput);
    EXPECT_EQ(step.offset, 0u);
    EXPECT_EQ(step.bytes, wav::WAV_MIN_LENGTH);
    EXPECT_FALSE(reader.skipTo(1));  // past what it asked for
    ASSERT_TRUE(reader.feed({file.data(), 10}));
    EXPECT_FALSE(reader.feed({file.data() + 10, 10}));  // the first piece is not taken yet
    step = reader.next();
    ASSERT_EQ(step.event, RiffEvent::NeedInput);
    EXPECT_EQ(step.offset, 10u);
    EXPECT_EQ(step.bytes, wav::WAV_MIN_LENGTH - 10);
    EXPECT_FALSE(reader.skipTo(9));  // backwards
    ASSERT_TRUE(reader.feed({file.data() + 10, file.size() - 10}));
    EXPECT_EQ(reader.next().event, RiffEvent::Format);
    step = reader.next();
    ASSERT_EQ(step.event, RiffEvent::Data);
    EXPECT_EQ(step.dataSize, 6u);
    EXPECT_EQ(reader.bytesTaken(), 44u);
    EXPECT_EQ(reader.untaken().size(), 6u);
    EXPECT_EQ(reader.next().event, RiffEvent::End);
    reader.endInput();
    EXPECT_FALSE(reader.feed({file.data(), 1}));
    EXPECT_EQ(reader.next().refusal, std::nullopt);
}

}  // namespace
