// The bound that keeps a decompression bomb from wrapping the WAV header:
// chunks of no codes and 65520 PCM bytes each are written until the next one
// would take the PCM past what the header's 32-bit sizes describe. The rule
// is the reader's own (aud_rules.hpp), with the bound the reader takes by
// default.

#include <gtest/gtest.h>

#include "aud_rules.hpp"
#include "audformat/aud_limits.hpp"
#include "audformat/aud_reader.hpp"
#include "audformat/byte_order.hpp"
#include "wavformat/wav_header.hpp"

namespace {

using aud::MAX_CHUNK_OUT_SIZE;
using aud::MAX_PCM_BYTES;

bool wouldPassPcmLimit(std::uint64_t written, std::uint32_t outSize) {
    return aud::passesPcmBound(written, outSize, aud::AudReaderOptions{}.maxPcmBytes);
}

TEST(PcmLimit, AcceptsExactlyUpToTheLargestDescribableSize) {
    EXPECT_EQ(MAX_PCM_BYTES + 36, 0xFFFFFFFFull);
    EXPECT_FALSE(wouldPassPcmLimit(0, MAX_CHUNK_OUT_SIZE));
    EXPECT_FALSE(wouldPassPcmLimit(MAX_PCM_BYTES - MAX_CHUNK_OUT_SIZE, MAX_CHUNK_OUT_SIZE));
    EXPECT_TRUE(wouldPassPcmLimit(MAX_PCM_BYTES - MAX_CHUNK_OUT_SIZE + 1, MAX_CHUNK_OUT_SIZE));
    EXPECT_FALSE(wouldPassPcmLimit(MAX_PCM_BYTES, 0));
    EXPECT_TRUE(wouldPassPcmLimit(MAX_PCM_BYTES, 1));
    EXPECT_FALSE(wouldPassPcmLimit(MAX_PCM_BYTES - 1, 1));
    // Counters that went past 32 bits still compare right: nothing wraps.
    EXPECT_TRUE(wouldPassPcmLimit(0x100000000ull, 0));
}

TEST(PcmLimit, BombOfFillChunksStopsBeforeTheHeaderWraps) {
    std::uint64_t written = 0;
    std::uint64_t chunks = 0;
    while (!wouldPassPcmLimit(written, MAX_CHUNK_OUT_SIZE)) {
        written += MAX_CHUNK_OUT_SIZE;
        ++chunks;
    }
    EXPECT_EQ(chunks, 65552u);
    EXPECT_EQ(written, 65552ull * 65520);
    EXPECT_GT(written + MAX_CHUNK_OUT_SIZE, MAX_PCM_BYTES);

    // The header of what was written holds its sizes unwrapped.
    std::uint8_t header[wav::WAV_HEADER_SIZE];
    wav::serializeWavHeader(22050, static_cast<std::uint32_t>(written), header);
    EXPECT_EQ(aud::load32(header + 4), written + 36);
    EXPECT_EQ(aud::load32(header + 40), written);

    wav::serializeWavHeader(22050, static_cast<std::uint32_t>(MAX_PCM_BYTES), header);
    EXPECT_EQ(aud::load32(header + 4), 0xFFFFFFFFu);
}

}  // namespace
