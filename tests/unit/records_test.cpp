/*
 * Checks, byte for byte, the 12-byte AUD file header, the 8-byte chunk header and the 44-byte WAV
 * header. The AUD records go both ways: bytes are parsed into fields, and serializing those fields
 * must give the same bytes back, so no bit is lost even for values a reader would not accept. The
 * WAV header is only written. The functions that make AUD records are tested on their own,
 * including the sample counts for which no chunk header may be made.
 */
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <vector>

#include "audformat/aud_records.hpp"
#include "wavformat/wav_header.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(AudRecords, HeaderFieldsAreLittleEndianAndUnsigned) {
    // The fields take 2, 4, 4, 1 and 1 bytes. 0C 00 00 80 reads as 0x8000000C, which a signed
    // 32-bit field would turn negative; all ones in outSize tests the same at the top of the
    // range.
    const Bytes bytes{0x22, 0x56, 0x0C, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x63};
    // The pointer form takes no length and returns no status, so the caller must supply the full
    // 12 bytes.
    const aud::AudHeader h = aud::parseAudHeader(bytes.data());
    EXPECT_EQ(h.sampleRate, 0x5622);
    EXPECT_EQ(h.dataSize, 0x8000000Cu);
    EXPECT_EQ(h.outSize, 0xFFFFFFFFu);
    EXPECT_EQ(h.flags, aud::AUD_FLAGS_MONO16);
    EXPECT_EQ(h.type, aud::AUD_TYPE_ADPCM);

    Bytes back(aud::AUD_HEADER_SIZE);
    aud::serializeAudHeader(h, back.data());
    EXPECT_EQ(back, bytes);
}

struct ChunkCase {
    Bytes bytes;
    std::uint16_t compSize, outSize;
    std::uint32_t id;
};

TEST(AudRecords, ChunkHeaders) {
    // The second id differs from AUD_CHUNK_ID only in its top byte and the third swaps its low
    // two, so all four bytes must be read, in order. Neither is refused: parsing only reports the
    // id.
    const std::vector<ChunkCase> cases{
        {{0x00, 0x02, 0x00, 0x08, 0xAF, 0xDE, 0x00, 0x00}, 512, 2048, aud::AUD_CHUNK_ID},
        {{0xFF, 0xFF, 0xF1, 0xFF, 0xAF, 0xDE, 0x00, 0x01}, 65535, 65521, 0x0100DEAFu},
        {{0x64, 0x00, 0x8C, 0x01, 0xDE, 0xAF, 0x00, 0x00}, 100, 396, 0x0000AFDEu}};
    for (const ChunkCase& c : cases) {
        const aud::AudChunkHeader h = aud::parseAudChunkHeader(c.bytes.data());
        EXPECT_EQ(h.compSize, c.compSize);
        EXPECT_EQ(h.outSize, c.outSize);
        EXPECT_EQ(h.id, c.id);
        Bytes back(aud::AUD_CHUNK_HEADER_SIZE);
        aud::serializeAudChunkHeader(h, back.data());
        EXPECT_EQ(back, c.bytes);
    }
}

// The records of the files the library writes: 16-bit mono IMA ADPCM, and
// chunks of an even number of samples whose outSize readers accept.
TEST(AudRecords, WrittenRecords) {
    Bytes header(aud::AUD_HEADER_SIZE);
    EXPECT_EQ(aud::serializeAudHeader(aud::makeAudHeader(22050, 530, 2056), std::span{header}),
              aud::Status::Ok);
    EXPECT_EQ(header,
              (Bytes{0x22, 0x56, 0x12, 0x02, 0x00, 0x00, 0x08, 0x08, 0x00, 0x00, 0x02, 0x63}));

    struct Row {
        std::size_t samples;
        std::optional<aud::AudChunkHeader> chunk;
    };
    // n samples make n / 2 code bytes and 2n PCM bytes: 1024 give 512 and 2048. Zero is allowed
    // and odd counts are refused. 32760 reaches the limit of 65520 bytes; 32762 would need 65524,
    // which fits 16 bits but passes that limit.
    const std::vector<Row> rows{{1024, aud::AudChunkHeader{512, 2048, aud::AUD_CHUNK_ID}},
                                {2, aud::AudChunkHeader{1, 4, aud::AUD_CHUNK_ID}},
                                {0, aud::AudChunkHeader{0, 0, aud::AUD_CHUNK_ID}},
                                {32760, aud::AudChunkHeader{16380, 65520, aud::AUD_CHUNK_ID}},
                                {1, std::nullopt},
                                {1023, std::nullopt},
                                {32762, std::nullopt}};
    for (const Row& row : rows) {
        aud::AudChunkHeader made{7, 7, 7};  // a refusal leaves it as it was
        const aud::Status status = aud::makeAudChunkHeader(row.samples, made);
        EXPECT_EQ(status, row.chunk ? aud::Status::Ok : aud::Status::InvalidArgument)
            << row.samples;
        EXPECT_EQ(made, row.chunk.value_or(aud::AudChunkHeader{7, 7, 7})) << row.samples;
    }
}

struct WavHeaderCase {
    std::uint32_t sampleRate, pcmBytes;
    Bytes bytes;
};

TEST(WavHeader, FortyFourBytesOfMonoPcm) {
    // The RIFF size is the PCM size plus 36: 2448 + 36 = 2484, or 0x09B4. The byte rate is twice
    // the sample rate, so 65535 gives 0x0001FFFE, which needs more than 16 bits. In the second
    // case 0xFFFFFFDB + 36 is exactly 0xFFFFFFFF; one byte more would wrap to 0.
    const std::vector<WavHeaderCase> cases{
        {22050, 2448, {'R',  'I',  'F',  'F',  0xB4, 0x09, 0x00, 0x00, 'W',  'A',  'V',
                       'E',  'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
                       0x01, 0x00, 0x22, 0x56, 0x00, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x02,
                       0x00, 0x10, 0x00, 'd',  'a',  't',  'a',  0x90, 0x09, 0x00, 0x00}},
        // The largest rate and the largest PCM size the 32-bit fields describe.
        {65535, 0xFFFFFFDB, {'R',  'I',  'F',  'F',  0xFF, 0xFF, 0xFF, 0xFF, 'W',  'A',  'V',
                             'E',  'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
                             0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFE, 0xFF, 0x01, 0x00, 0x02,
                             0x00, 0x10, 0x00, 'd',  'a',  't',  'a',  0xDB, 0xFF, 0xFF, 0xFF}}};
    for (const WavHeaderCase& c : cases) {
        Bytes bytes(wav::WAV_HEADER_SIZE);
        wav::serializeWavHeader(c.sampleRate, c.pcmBytes, bytes.data());
        EXPECT_EQ(bytes, c.bytes) << c.sampleRate;
    }
}

}  // namespace
