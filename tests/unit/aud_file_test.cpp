// Whole files in memory: decodeFile against the rules of the fixture kit
// (each chunk's first outSize bytes of its samples, then the fill), where it
// stops and what it keeps, and encodeFile against the block rule; the C
// interface gives the same. That both give exactly what tolvane and meristo
// give is checked by the programs' own tables (support/library_agreement.hpp).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audformat.h"
#include "audformat/aud_file.hpp"
#include "audformat/compute_threads.hpp"
#include "support/fixtures.hpp"
#include "support/signals.hpp"

namespace {

using namespace testing_support;
using aud::DecodeWarningKind;
using aud::Status;

constexpr std::uint16_t RATE = 16000;

// The result holds whole 16-bit samples, so an odd pcmBytes leaves one byte over: 599 bytes come
// as 300 samples, and the cut drops the last high byte. Comparisons made through this function
// therefore can't see that byte.
Bytes pcmBytesOf(const aud::DecodeResult& r) {
    return withLength(pcmOf(r.samples), static_cast<std::size_t>(r.pcmBytes));
}

struct PcmCase {
    const char* what;
    std::vector<AudChunk> chunks;
    // Counted from 0 in chunks; the test turns them into file offsets, the form in which a warning
    // names its chunk.
    std::vector<std::size_t> warnedChunks;  // the chunks of a size warning, by number
};

TEST(DecodeFile, ChunkPcmFollowsTheFillAndCutRules) {
    // A byte of codes gives two samples, four bytes of PCM, so 100 bytes of codes give 400. An
    // outSize of 396 cuts and is warned of, 408 fills and is not, and 401 is warned of although it
    // fills, because it is odd.
    const std::vector<PcmCase> cases{
        {"plain", {{512, 2048, {}}, {50, 200, {}}}, {}},
        {"cut", {{100, 396, {}}, {50, 200, {}}}, {0}},
        {"oddCut", {{100, 399, {}}, {50, 200, {}}}, {0}},
        {"filled", {{100, 408, {}}, {50, 200, {}}}, {}},
        {"oddFilledEndsOnALowByte", {{100, 401, {}}, {50, 200, {}}}, {0}},
        // The last sample of an odd PCM has a zero high byte, whether the
        // last chunk is cut inside its codes or filled past them.
        {"oddCutLast", {{100, 399, {}}}, {0}},
        {"oddFilledLast", {{100, 401, {}}}, {0}},
        {"noCodesFillsWithTheLastSample", {{10, 40, {}}, {0, 6, {}}, {3, 12, {}}}, {}},
        {"noCodesFirstFillsWithZero", {{0, 10, {}}, {2, 8, {}}}, {}},
        {"largestChunk", {{16380, 65520, {}}}, {}},
        {"manyCodesCutToNothing", {{65535, 0, {}}, {4, 16, {}}}, {0}},
    };
    for (const PcmCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = audFile(RATE, c.chunks);
        const aud::DecodeResult r = aud::decodeFile(file);
        EXPECT_EQ(r.end, Status::Ok);
        EXPECT_EQ(r.header.sampleRate, RATE);
        const Bytes wav = expectedWavOf(RATE, c.chunks);
        // The expected bytes come as a WAV, whose 44-byte header has no counterpart in the decoded
        // samples.
        EXPECT_EQ(pcmBytesOf(r), Bytes(wav.begin() + 44, wav.end()));
        EXPECT_EQ(r.samples.size(), (r.pcmBytes + 1) / 2);
        if (r.pcmBytes % 2 != 0) {
            // pcmBytesOf has cut this high byte off, so it needs a check of its own. The cast
            // comes before the shift because a negative sample would otherwise shift in sign bits.
            EXPECT_EQ(static_cast<std::uint16_t>(r.samples.back()) >> 8, 0);
        }
        std::vector<std::uint64_t> offsets;
        // The first chunk follows the 12-byte file header.
        std::size_t at = 12;
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            if (std::find(c.warnedChunks.begin(), c.warnedChunks.end(), i) != c.warnedChunks.end())
                offsets.push_back(at);
            // A chunk takes its 8-byte header and its codes, whatever its outSize: in "cut" the
            // second chunk stands at 12 + 8 + 100 = 120.
            at += 8 + std::size_t{c.chunks[i].compSize};
        }
        std::vector<std::uint64_t> warned;
        for (const aud::DecodeWarning& w : r.warnings) {
            EXPECT_EQ(w.kind, DecodeWarningKind::WrongChunkSize);
            warned.push_back(w.chunkOffset);
        }
        // Comparing the whole lists also catches a warning that is extra, repeated or out of file
        // order.
        EXPECT_EQ(warned, offsets);
    }
}

struct EndCase {
    const char* what;
    Bytes file;
    std::uint64_t maxPcmBytes;
    Status end;
    // These give the expected PCM, so a chunk that breaks a rule or passes the bound must add
    // nothing, not even a part of its samples.
    std::vector<AudChunk> kept;  // the chunks whose PCM is kept
};

TEST(DecodeFile, StopsWhereTheFileBreaksAndKeepsTheChunksBefore) {
    // The PCM is 16 + 120 = 136 bytes, the figure the two bound cases turn on: a bound of 136 is
    // still met, while 135 loses the second chunk whole.
    const std::vector<AudChunk> two{{4, 16, KNOWN_CODES}, {30, 120, {}}};
    const Bytes twoChunks = audFile(RATE, two);
    // One byte short, 61 of 62. The case below puts a new header before these chunks with dataSize
    // 49, so that the file length agrees and the fault is met at the second chunk, not refused as
    // a wrong file size.
    const Bytes cutCodes = withLength(twoChunks, twoChunks.size() - 1);
    // Chunks without codes cost 8 bytes each but ask for 65520 of PCM, so 812 bytes of file would
    // grow to 6552000. The bound used below is one byte short of eleven chunks, so ten are kept.
    const Bytes bomb = audFile(RATE, std::vector<AudChunk>(100, AudChunk{0, 65520, {}}));
    const std::vector<EndCase> cases{
        {"wrongId",
         audFile(RATE, {two[0], {2, 8, {}, 0x0100DEAF}, two[1]}),
         aud::MAX_PCM_BYTES,
         Status::WrongChunkId,
         {two[0]}},
        {"tooLarge",
         audFile(RATE, {two[0], {2, 65521, {}}}),
         aud::MAX_PCM_BYTES,
         Status::ChunkTooLarge,
         {two[0]}},
        {"codesPastTheEnd",
         joined({audHeader(RATE, static_cast<std::uint32_t>(cutCodes.size() - 12), 136),
                 Bytes(cutCodes.begin() + 12, cutCodes.end())}),
         aud::MAX_PCM_BYTES,
         Status::TruncatedChunk,
         {two[0]}},
        {"chunkHeaderPastTheEnd",
         joined({audHeader(RATE, 8 + 4 + 3, 16), audChunkHeader(4, 16), KNOWN_CODES, Bytes(3, 0)}),
         aud::MAX_PCM_BYTES,
         Status::TruncatedChunk,
         {two[0]}},
        {"boundReached", twoChunks, 136, Status::Ok, two},
        {"boundPassed", twoChunks, 135, Status::OutputTooLarge, {two[0]}},
        {"bombBounded", bomb, 10 * 65520 + 65519, Status::OutputTooLarge,
         std::vector<AudChunk>(10, AudChunk{0, 65520, {}})},
        {"refusedDecodesNothing",
         withLength(twoChunks, 11),
         aud::MAX_PCM_BYTES,
         Status::NotAnAudFile,
         {}},
        {"emptyAud", audHeader(RATE, 0, 0), aud::MAX_PCM_BYTES, Status::EmptyAud, {}},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        const aud::DecodeResult r = aud::decodeFile(c.file, c.maxPcmBytes);
        EXPECT_EQ(r.end, c.end);
        const Bytes wav = expectedWavOf(RATE, c.kept);
        EXPECT_EQ(pcmBytesOf(r), Bytes(wav.begin() + 44, wav.end()));
    }
}

TEST(DecodeFile, WarnsOfAnOutputSizeThatDiffersFromTheHeader) {
    // The one chunk gives 16 bytes against the 99999 announced. The difference only warns: the
    // samples stay complete and the header keeps the number as it stood in the file.
    const aud::DecodeResult r = aud::decodeFile(audFile(RATE, {{4, 16, KNOWN_CODES}}, 99999));
    EXPECT_EQ(r.end, Status::Ok);
    EXPECT_EQ(r.header.outSize, 99999u);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].kind, DecodeWarningKind::WrongOutputSize);
    EXPECT_EQ(r.warnings[0].pcmBytes, 16u);
    EXPECT_EQ(r.samples, KNOWN_SAMPLES);
}

TEST(EncodeFile, IsTheFileOfTheBlockRule) {
    // The counts lie around a full chunk of 1024 samples, with 4097 making four full chunks and
    // one sample over; 0, 1 and 2 are the empty file, a half-used code byte and a full one.
    for (const std::size_t count : std::vector<std::size_t>{0, 1, 2, 1023, 1024, 1025, 4097}) {
        const Samples samples = scattered(count);
        const aud::EncodeResult r = aud::encodeFile(samples, 22050);
        EXPECT_EQ(r.end, aud::Status::Ok);
        EXPECT_EQ(r.file, audFileOf(22050, samples)) << count;
        // And it decodes back to as many samples, the odd one doubled; a file
        // of no samples is a header alone, which readers refuse as empty.
        const aud::DecodeResult back = aud::decodeFile(r.file);
        EXPECT_EQ(back.end, count == 0 ? Status::EmptyAud : Status::Ok);
        EXPECT_EQ(back.samples.size(), count + count % 2);
        // No warning means that the sizes written in the chunk headers and the file header agree
        // with what the codes decode to, for odd counts too.
        EXPECT_TRUE(back.warnings.empty());
    }
}

TEST(CInterface, GivesWhatTheCppCallsGive) {
    // Made to give both kinds of warning: 401 is an odd size, and 401 + 28 = 429 differs from the
    // 1234 announced. The output size is warned of last, since the total is known only after the
    // last chunk.
    const Bytes file = audFile(RATE, {{100, 401, {}}, {7, 28, {}}}, 1234);
    const aud::DecodeResult r = aud::decodeFile(file);
    aud_decoded d;
    EXPECT_EQ(aud_decode_file(file.data(), file.size(), 0, &d), AUD_OK);
    EXPECT_EQ(d.sample_rate, RATE);
    EXPECT_EQ(d.announced_pcm_bytes, 1234u);
    EXPECT_EQ(d.pcm_bytes, r.pcmBytes);
    EXPECT_EQ(Samples(d.samples, d.samples + d.sample_count), r.samples);
    ASSERT_EQ(d.warning_count, 2u);
    EXPECT_EQ(d.warnings[0].kind, AUD_WARNING_WRONG_CHUNK_SIZE);
    EXPECT_EQ(d.warnings[0].comp_size, 100);
    EXPECT_EQ(d.warnings[0].out_size, 401);
    EXPECT_EQ(d.warnings[0].chunk_offset, 12u);
    EXPECT_EQ(d.warnings[1].kind, AUD_WARNING_WRONG_OUTPUT_SIZE);
    EXPECT_EQ(d.warnings[1].pcm_bytes, 429u);
    aud_decoded_free(&d);
    // The pointer is cleared by the free, and d is then filled again by the next call.
    EXPECT_EQ(d.samples, nullptr);

    // A chunk ending keeps the samples before it; a refusal has none.
    const Bytes wrongId = audFile(RATE, {{4, 16, KNOWN_CODES}, {2, 8, {}, 0xDEAE}});
    // An error return can still carry samples, so the result is freed after a failure as after a
    // success.
    EXPECT_EQ(aud_decode_file(wrongId.data(), wrongId.size(), 0, &d), AUD_ERROR_WRONG_CHUNK_ID);
    EXPECT_EQ(Samples(d.samples, d.samples + d.sample_count), KNOWN_SAMPLES);
    aud_decoded_free(&d);
    // Passing 11 as the size makes the same bytes shorter than a file header, which is refused
    // before any chunk is looked at.
    EXPECT_EQ(aud_decode_file(wrongId.data(), 11, 0, &d), AUD_ERROR_NOT_AN_AUD_FILE);
    EXPECT_EQ(d.sample_count, 0u);
    aud_decoded_free(&d);

    // A result large enough to have its pages faulted in on threads first.
    const Bytes large =
        aud::encodeFile(speechLikeNoiseOfLength(aud::PARALLEL_MIN_SAMPLES + 999, RATE, 2), RATE)
            .file;
    EXPECT_EQ(aud_decode_file(large.data(), large.size(), 0, &d), AUD_OK);
    EXPECT_TRUE(Samples(d.samples, d.samples + d.sample_count) == aud::decodeFile(large).samples);
    aud_decoded_free(&d);

    const Samples samples = scattered(1500);
    std::uint8_t* aud = nullptr;
    std::uint64_t size = 0;
    EXPECT_EQ(aud_encode_file(samples.data(), samples.size(), 22050, &aud, &size), AUD_OK);
    // The bytes are copied out before aud_free releases them. The local pointer aud does not hide
    // the namespace here, because a name before :: is looked up only among namespaces and types.
    EXPECT_EQ(Bytes(aud, aud + size), aud::encodeFile(samples, 22050).file);
    aud_free(aud);
}

}  // namespace
