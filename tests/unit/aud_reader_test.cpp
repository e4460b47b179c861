// The streaming reader, the one walk of an AUD stream: the same bytes give
// the same events whatever pieces they come in, in whichever room; the
// order of its rules where a chunk breaks several; and a stream of unknown
// length, checked against its header at its end. What each event holds is
// checked against the rules of the fixture kit through decodeFile, which is
// a loop on this reader (aud_file_test.cpp).

#include <gtest/gtest.h>

#include <vector>

#include "audformat/aud_file.hpp"
#include "audformat/aud_reader.hpp"
#include "support/fixtures.hpp"
#include "support/streams.hpp"

namespace {

using namespace testing_support;
using aud::AudEvent;
using aud::Status;

constexpr std::uint16_t RATE = 11025;

aud::AudReaderOptions knownLength(const Bytes& file, std::uint64_t maxPcm = aud::MAX_PCM_BYTES) {
    aud::AudReaderOptions o;
    o.fileLength = file.size();
    o.maxPcmBytes = maxPcm;
    return o;
}

struct FileCase {
    const char* what;
    Bytes file;
    std::uint64_t maxPcm = aud::MAX_PCM_BYTES;
};

std::vector<FileCase> files() {
    const std::vector<AudChunk> speech(5, AudChunk{512, 2048, {}});
    const Bytes two = audFile(RATE, {{4, 16, KNOWN_CODES}, {30, 120, {}}});
    return {
        {"plain", audFile(RATE, speech)},
        {"warningsCutsAndFills",
         audFile(RATE, {{100, 399, {}}, {100, 401, {}}, {0, 6, {}}, {65535, 0, {}}, {3, 12, {}}},
                 777)},
        {"oddLastChunk", audFile(RATE, {{100, 399, {}}})},
        {"wrongId", audFile(RATE, {{4, 16, KNOWN_CODES}, {100, 397, {}, 0xDEAE}})},
        {"tooLarge", audFile(RATE, {{4, 16, KNOWN_CODES}, {100, 65521, {}}})},
        {"codesPastTheEnd", joined({audHeader(RATE, 8 + 4 + 8 + 50, 0), audChunkHeader(4, 16),
                                    KNOWN_CODES, audChunkHeader(100, 402), Bytes(50, 0x31)})},
        {"pcmBound", two, 135},
        {"wrongFileSize", withLength(two, two.size() + 1)},
        {"unsupported", audFile(RATE, {{4, 16, KNOWN_CODES}}, -1, 2, 1)},
        {"emptyAud", audHeader(RATE, 0, 0)},
        {"notAnAudFile", withLength(two, 11)},
    };
}

// The same bytes cut at any points give the same events as one piece, in the
// caller's room or the reader's, and one piece gives what decodeFile gives.
TEST(AudReader, PiecesOfAnySizeGiveTheEventsOfOnePiece) {
    for (const FileCase& c : files()) {
        SCOPED_TRACE(c.what);
        const aud::AudReaderOptions options = knownLength(c.file, c.maxPcm);
        const ReadRecord whole = readInPieces(c.file, options, wholePieces());
        EXPECT_TRUE(whole.oddPcmEndsInZero);
        const aud::DecodeResult r = aud::decodeFile(c.file, c.maxPcm);
        EXPECT_EQ(whole.end, r.end);
        EXPECT_EQ(whole.warnings, r.warnings);
        EXPECT_EQ(whole.pcm, withLength(pcmOf(r.samples), static_cast<std::size_t>(r.pcmBytes)));
        EXPECT_EQ(readInPieces(c.file, options, piecesOf(1)), whole);
        EXPECT_EQ(readInPieces(c.file, options, piecesOf(7)), whole);
        EXPECT_EQ(readInPieces(c.file, options, randomPieces(3)), whole);
        EXPECT_EQ(readInPieces(c.file, options, randomPieces(4, 300), Room::Readers), whole);
        // A stream of unknown length gives the same where the length is
        // right, though it may take more of it to tell.
        if (whole.end != Status::WrongFileSize) {
            aud::AudReaderOptions unknown = options;
            unknown.fileLength = aud::UNKNOWN_LENGTH;
            ReadRecord stream = readInPieces(c.file, unknown, randomPieces(5, 100));
            EXPECT_GE(stream.bytesTaken, whole.bytesTaken);
            stream.bytesTaken = whole.bytesTaken;
            EXPECT_EQ(stream, whole);
        }
    }
}

struct OrderCase {
    const char* what;
    Bytes file;
    std::uint64_t maxPcm;
    std::vector<AudEvent> events;
    Status end;
    std::uint64_t endOffset;
};

// The warning of a chunk comes before its codes are taken, and the codes
// before the PCM bound: a chunk that breaks several rules ends as the first.
TEST(AudReader, AppliesTheChunkRulesInTheirOrder) {
    using enum AudEvent;
    const Bytes first = joined({audChunkHeader(4, 16), KNOWN_CODES});  // 16 bytes of PCM
    const auto fileOf = [&](const Bytes& chunk, std::uint32_t extra = 0) {
        const Bytes area = joined({first, chunk});
        return joined({audHeader(RATE, static_cast<std::uint32_t>(area.size() + extra), 0), area,
                       Bytes(extra, 0)});
    };
    const std::vector<OrderCase> cases{
        // A wrong size is warned of, and the PCM bound then ends the file.
        {"warnedThenPastTheBound",
         fileOf(joined({audChunkHeader(2, 9), Bytes(2, 0x11)})),
         24,
         {Header, Pcm, Warning, End},
         Status::OutputTooLarge,
         24},
        // Codes that run past the end end it before the PCM bound is looked at.
        {"truncatedBeforeTheBound",
         fileOf(joined({audChunkHeader(40, 160), Bytes(20, 0x11)})),
         20,
         {Header, Pcm, End},
         Status::TruncatedChunk,
         24},
        {"warnedThenTruncated",
         fileOf(joined({audChunkHeader(40, 161), Bytes(20, 0x11)})),
         aud::MAX_PCM_BYTES,
         {Header, Pcm, Warning, End},
         Status::TruncatedChunk,
         24},
        // The id is looked at before the size.
        {"wrongIdBeforeTooLarge",
         fileOf(audChunkHeader(2, 65522, 0xDEAE)),
         aud::MAX_PCM_BYTES,
         {Header, Pcm, End},
         Status::WrongChunkId,
         24},
        // A chunk header of 5 bytes left: past the end of the file.
        {"chunkHeaderPastTheEnd",
         fileOf({}, 5),
         aud::MAX_PCM_BYTES,
         {Header, Pcm, End},
         Status::TruncatedChunk,
         24},
        // The output size is warned of after the last chunk.
        {"outputSizeLast",
         fileOf(joined({audChunkHeader(1, 4), Bytes(1, 0x11)})),
         aud::MAX_PCM_BYTES,
         {Header, Pcm, Pcm, Warning, End},
         Status::Ok,
         12 + 12 + 9},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadRecord r = readInPieces(c.file, knownLength(c.file, c.maxPcm), piecesOf(3));
        EXPECT_EQ(r.events, c.events);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.endOffset, c.endOffset);
        EXPECT_EQ(withLength(r.pcm, 16), pcmOf(KNOWN_SAMPLES));  // the chunk before is kept
    }
}

struct UnknownLengthCase {
    const char* what;
    Bytes stream;
    Status end;
    std::uint64_t endOffset;
    std::size_t pcmBytes;
};

// Without the length, the header's size is checked when the stream ends:
// after the PCM of the chunks it held.
TEST(AudReader, ChecksAStreamOfUnknownLengthAtItsEnd) {
    const Bytes two = audFile(RATE, {{4, 16, KNOWN_CODES}, {30, 120, {}}});  // 12 + 12 + 38 bytes
    const Bytes pastData = joined({audHeader(RATE, 12 + 8, 0), audChunkHeader(4, 16), KNOWN_CODES,
                                   audChunkHeader(30, 120), Bytes(12, 0x11)});
    const std::vector<UnknownLengthCase> cases{
        {"goesOn", joined({two, Bytes(5, 0)}), Status::WrongFileSize, two.size(), 136},
        {"endsBetweenChunks", withLength(two, 24), Status::WrongFileSize, 24, 16},
        {"endsInAChunk", withLength(two, 40), Status::WrongFileSize, 40, 16},
        {"endsInTheHeader", withLength(two, 11), Status::NotAnAudFile, 0, 0},
        // A chunk that runs past dataSize is truncated only where the stream
        // ends at 12 + dataSize, as a file of that length would.
        {"chunkPastDataAtItsEnd", withLength(pastData, 32), Status::TruncatedChunk, 24, 16},
        {"chunkPastDataGoesOn", pastData, Status::WrongFileSize, 32, 16},
        {"chunkPastDataEndsEarly", withLength(pastData, 30), Status::WrongFileSize, 30, 16},
    };
    aud::AudReaderOptions options;
    for (const UnknownLengthCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Cut& cut : {wholePieces(), piecesOf(1), randomPieces(9, 20)}) {
            const ReadRecord r = readInPieces(c.stream, options, cut);
            EXPECT_EQ(r.end, c.end);
            EXPECT_EQ(r.endOffset, c.endOffset);
            EXPECT_EQ(r.pcm.size(), c.pcmBytes);
        }
    }
}

struct AsFoundCase {
    const char* what;
    Bytes file;
    Status end;
    std::uint64_t endOffset;
    std::size_t pcmBytes;
    std::vector<aud::DecodeWarning> warnings;
    bool sameAsPlain = false;  // a file its header is right for: as without the option
};

aud::DecodeWarning outputSizeWarning(std::uint64_t pcmBytes) {
    aud::DecodeWarning w;
    w.kind = aud::DecodeWarningKind::WrongOutputSize;
    w.pcmBytes = pcmBytes;
    return w;
}

// Chunks taken as found: the header's sizes do not bound the walk, the
// input's end does, whether its length is known or not, in any pieces.
TEST(AudReader, TakesTheChunksAsFoundWhateverTheHeaderSays) {
    const Bytes two = audFile(RATE, {{4, 16, KNOWN_CODES}, {30, 120, {}}});  // 12 + 12 + 38 bytes
    const Bytes chunks(two.begin() + 12, two.end());
    const Bytes sizesZero = joined({audHeader(RATE, 0, 0), chunks});
    const std::vector<AsFoundCase> cases{
        {"consistent", two, Status::Ok, two.size(), 136, {}, true},
        {"sizesZero", sizesZero, Status::Ok, two.size(), 136, {outputSizeWarning(136)}},
        {"headerAloneOfSizesZero", audHeader(RATE, 0, 0), Status::Ok, 12, 0, {}},
        {"headerAloneSaysMore", withLength(two, 12), Status::Ok, 12, 0, {outputSizeWarning(0)}},
        {"longerThanItsHeader",
         joined({audHeader(RATE, 12, 16), chunks}),
         Status::Ok,
         two.size(),
         136,
         {outputSizeWarning(136)}},
        {"lastChunkCut", withLength(two, 40), Status::TruncatedChunk, 24, 16, {}},
        {"chunkHeaderCut", withLength(sizesZero, 28), Status::TruncatedChunk, 24, 16, {}},
        {"wrongIdAfterAChunk",
         joined({audHeader(RATE, 0, 0), Bytes(chunks.begin(), chunks.begin() + 12),
                 audChunkHeader(30, 120, 0xDEAE), Bytes(30, 0)}),
         Status::WrongChunkId,
         24,
         16,
         {}},
        {"typeStillRefused",
         joined({audHeader(RATE, 0, 0, 2, 1), chunks}),
         Status::UnsupportedAudFile,
         0,
         0,
         {}},
        {"shorterThanAHeader", withLength(two, 11), Status::NotAnAudFile, 0, 0, {}},
    };
    for (const AsFoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::uint64_t length : {std::uint64_t{c.file.size()}, aud::UNKNOWN_LENGTH}) {
            SCOPED_TRACE(length == aud::UNKNOWN_LENGTH ? "unknown length" : "known length");
            aud::AudReaderOptions options;
            options.fileLength = length;
            options.chunksAsFound = true;
            const ReadRecord whole = readInPieces(c.file, options, wholePieces());
            EXPECT_EQ(whole.end, c.end);
            EXPECT_EQ(whole.endOffset, c.endOffset);
            EXPECT_EQ(whole.pcm.size(), c.pcmBytes);
            EXPECT_EQ(whole.warnings, c.warnings);
            EXPECT_EQ(readInPieces(c.file, options, piecesOf(1)), whole);
            EXPECT_EQ(readInPieces(c.file, options, randomPieces(6, 20), Room::Readers), whole);
            if (c.sameAsPlain) {
                options.chunksAsFound = false;
                EXPECT_EQ(readInPieces(c.file, options, randomPieces(7, 20)), whole);
            }
        }
    }
}

TEST(AudReader, DecodesIntoTheCallersRoomOrAsksForMore) {
    const Bytes file = audFile(RATE, {{100, 396, {}}});  // needs room for 200 samples
    aud::AudReader reader(knownLength(file));
    ASSERT_EQ(reader.next().event, AudEvent::NeedInput);
    ASSERT_EQ(reader.feed(file), Status::Ok);
    EXPECT_EQ(reader.feed(file), Status::InvalidArgument);  // the first bytes are not taken yet
    ASSERT_EQ(reader.next().event, AudEvent::Header);
    ASSERT_EQ(reader.next().event, AudEvent::Warning);
    std::vector<std::uint8_t> room(399);
    const aud::AudStep small = reader.next(room);
    EXPECT_EQ(small.event, AudEvent::NeedRoom);
    EXPECT_EQ(small.roomNeeded, 400u);
    room.resize(400);
    const aud::AudStep pcm = reader.next(room);
    ASSERT_EQ(pcm.event, AudEvent::Pcm);
    EXPECT_EQ(pcm.pcm.data(), room.data());
    EXPECT_EQ(pcm.pcm.size(), 396u);
    const aud::AudStep end = reader.next(room);
    EXPECT_EQ(end.event, AudEvent::End);
    EXPECT_EQ(end.status, Status::Ok);
    EXPECT_EQ(reader.next().status, Status::Ok);  // the ending stays
    EXPECT_EQ(reader.bytesTaken(), file.size());
}

// A record the pieces cut is gathered in the caller's room where it gives
// one: the same events, and the reader allocates nothing of its own.
TEST(AudReader, GathersACutRecordInTheCallersRecordRoom) {
    const Bytes file = audFile(RATE, {{512, 2048, {}}, {65535, 0, {}}, {100, 401, {}}});
    aud::AudReader reader(knownLength(file));
    std::vector<std::uint8_t> records(aud::MAX_AUD_RECORD_BYTES - 1);
    EXPECT_EQ(reader.setRecordRoom(records), Status::InvalidArgument);
    records.resize(aud::MAX_AUD_RECORD_BYTES, 0x5A);
    EXPECT_EQ(reader.setRecordRoom(records), Status::Ok);
    std::vector<std::uint8_t> room(aud::MAX_CHUNK_PCM_ROOM);
    Bytes pcm;
    bool gatheredThere = false;
    for (std::size_t at = 0;;) {
        const aud::AudStep step = reader.next(room);
        if (step.event == AudEvent::End) {
            EXPECT_EQ(step.status, Status::Ok);
            break;
        }
        if (step.event == AudEvent::NeedInput) {
            const std::size_t n = std::min<std::size_t>(1000, file.size() - at);
            if (n == 0)
                reader.endInput();
            else
                EXPECT_EQ(reader.feed({file.data() + at, n}), aud::Status::Ok);
            at += n;
        }
        if (step.event == AudEvent::Pcm) pcm.insert(pcm.end(), step.pcm.begin(), step.pcm.end());
        gatheredThere = gatheredThere || records[0] != 0x5A;
    }
    EXPECT_TRUE(gatheredThere);
    EXPECT_EQ(pcm, readInPieces(file, knownLength(file), wholePieces()).pcm);
}

// The walk without decoding gives every event but the PCM itself.
TEST(AudReader, WalksWithoutDecoding) {
    for (const FileCase& c : files()) {
        SCOPED_TRACE(c.what);
        aud::AudReaderOptions walk = knownLength(c.file, c.maxPcm);
        walk.decode = false;
        ReadRecord decoded = readInPieces(c.file, knownLength(c.file, c.maxPcm), randomPieces(1));
        const ReadRecord walked = readInPieces(c.file, walk, randomPieces(2), Room::Readers);
        EXPECT_TRUE(walked.pcm.empty());
        decoded.pcm.clear();
        EXPECT_EQ(walked, decoded);
    }
}

}  // namespace
