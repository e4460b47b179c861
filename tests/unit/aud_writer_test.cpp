// The streaming writer: samples added in any pieces, on one thread or the
// parallel engine, known ahead or not, and the chunks taken one at a time or
// many, give the bytes of the block rule (the fixture kit's audFileOf); an
// early stop keeps the complete blocks; what it refuses to be made with.

#include <gtest/gtest.h>

#include <vector>

#include "audformat/aud_writer.hpp"
#include "audformat/compute_threads.hpp"
#include "support/fixtures.hpp"
#include "support/signals.hpp"
#include "support/streams.hpp"

namespace {

using namespace testing_support;
using aud::Status;

constexpr std::uint16_t RATE = 22050;

// One way to set up the writer. With countKnown false, expectedSamples is left at its default, so
// the writer isn't told how many samples will come.
struct WriterCase {
    const char* what;
    unsigned threads;
    std::size_t window;
    bool countKnown;
};

// The expected bytes are made once for each count and do not depend on the setup, so each mix of
// threads, window and piece size has to give the same file.
TEST(AudWriter, GivesTheBlockRulesBytesHoweverTheSamplesCome) {
    const std::vector<WriterCase> cases{
        {"serial", 1, 0, false},
        {"serialKnown", 1, 0, true},
        {"smallWindows", 1, 2 * aud::AUD_BLOCK_SAMPLES, true},
        {"threaded", 3, 8 * aud::AUD_BLOCK_SAMPLES, true},
        {"threadedUnknown", 3, 8 * aud::AUD_BLOCK_SAMPLES, false},
    };
    // 1023, 1024 and 1025 lie around one block; 8 * 1024 + 1 is one sample past the threaded rows'
    // window of 8 blocks. 20000 is 19 full blocks and 544 samples, which fills that window twice
    // and leaves a rest.
    for (const std::size_t count : {0u, 1u, 1023u, 1024u, 1025u, 8 * 1024u + 1u, 20000u}) {
        const Samples samples = speechLikeNoiseOfLength(count, RATE, 3);
        const Bytes expected = audFileOf(RATE, samples);
        for (const WriterCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " of " + std::to_string(count));
            aud::AudWriterOptions options;
            options.sampleRate = RATE;
            options.threads = c.threads;
            options.windowSamples = c.window;
            if (c.countKnown) options.expectedSamples = count;
            EXPECT_EQ(writeInPieces(samples, options, wholePieces()), expected);
            EXPECT_EQ(writeInPieces(samples, options, piecesOf(7), true), expected);
            EXPECT_EQ(writeInPieces(samples, options,
                                    randomPieces(static_cast<std::uint32_t>(count), 3000)),
                      expected);
        }
    }
}

// 5000 samples are four blocks of 1024 and 904 more. The stop drops those 904 from the file, which
// ends as that of the first 4096 samples.
TEST(AudWriter, AStopKeepsTheCompleteBlocksAdded) {
    const Samples samples = scattered(5000);
    for (const unsigned threads : {1u, 2u}) {
        aud::AudWriterOptions options;
        options.sampleRate = RATE;
        options.threads = threads;
        options.windowSamples = 4 * aud::AUD_BLOCK_SAMPLES;
        options.expectedSamples = 9000;  // more than come
        const auto writer = aud::AudWriter::create(options);
        ASSERT_TRUE(writer);
        // Leaves room for the 12-byte header, which is filled in last because its sizes depend on
        // where the writer stopped.
        Bytes file(12);
        std::size_t given = 0;
        // The window holds 4096 samples, fewer than the 5000 offered, and add returns how many it
        // took. Taking the finished chunks before each add keeps the writer from staying full.
        while (given < samples.size()) {
            // A full chunk is 8 + 512 = 520 bytes, so this room could hold all four at once; it is
            // then cut to what take wrote.
            Bytes room(1 << 16);
            room.resize(writer->take(room));
            file.insert(file.end(), room.begin(), room.end());
            given += writer->add({samples.data() + given, samples.size() - given});
        }
        writer->stop();
        writer->add(samples);  // nothing is taken after the end
        // Chunks finished but not yet taken outlast the stop, so one more take is needed before
        // the file is complete.
        Bytes room(1 << 16);
        room.resize(writer->take(room));
        file.insert(file.end(), room.begin(), room.end());
        aud::serializeAudHeader(writer->header(), file.data());
        EXPECT_EQ(file, audFileOf(RATE, firstOf(samples, 4096))) << threads;
        // Counts what add accepted, not what reached the file: the 904 dropped samples are in it,
        // those offered after the stop are not.
        EXPECT_EQ(writer->samplesAdded(), 5000u);
    }
}

TEST(AudWriter, RefusesOptionsOutOfRangeAndTakesItsMemoryWhereTold) {
    aud::AudWriterOptions options;
    options.sampleRate = RATE;
    options.threads = 0;
    EXPECT_EQ(aud::AudWriter::checkOptions(options), Status::InvalidArgument);
    EXPECT_FALSE(aud::AudWriter::create(options));
    options.threads = 1;
    // 1000 samples do not make up even one block of 1024.
    options.windowSamples = 1000;
    EXPECT_EQ(aud::AudWriter::checkOptions(options), Status::InvalidArgument);

    // The window's samples, then the codes of one window and of a second.
    options.windowSamples = 2048;
    // 2048 samples of 2 bytes are 4096 bytes; at two samples to a byte, their codes take 1024,
    // asked for twice. The requests must come in this order, as the whole list is compared.
    options.expectedSamples = 5000;
    std::vector<std::size_t> asked;
    // Exactly the three requests a successful create makes. The lambda holds this by reference, so
    // setting it anew below changes the same allocator.
    std::size_t allowed = 3;
    options.allocate = [&](std::size_t bytes) -> std::unique_ptr<std::uint8_t[]> {
        asked.push_back(bytes);
        if (allowed-- == 0) return nullptr;
        return std::make_unique<std::uint8_t[]>(bytes);
    };
    EXPECT_TRUE(aud::AudWriter::create(options));
    EXPECT_EQ(asked, (std::vector<std::size_t>{4096, 1024, 1024}));
    // The first request succeeds and the second gets null, so create has to give up halfway and
    // return nothing.
    allowed = 1;
    EXPECT_FALSE(aud::AudWriter::create(options));
}

// A thread count asked for is capped: at most MAX_COMPUTE_THREADS, and no
// more than the window has blocks, whatever the caller asks (10,000 threads
// for 1,000 samples would start 10,000 threads); the bytes stay the same.
TEST(AudWriter, CapsTheThreadsAskedFor) {
    struct Row {
        std::size_t count;
        std::size_t window;
        unsigned threads;
        unsigned used;
    };
    for (const Row& row : std::vector<Row>{{1000, 1024, 10000, 1},
                                           {5000, 4 * 1024, 10000, 4},
                                           {70000, 0, 10000, aud::MAX_COMPUTE_THREADS},
                                           {70000, 0, 3, 3}}) {
        SCOPED_TRACE(std::to_string(row.count) + " samples on " + std::to_string(row.threads));
        const Samples samples = speechLikeNoiseOfLength(row.count, RATE, 5);
        aud::AudWriterOptions options;
        options.sampleRate = RATE;
        options.threads = row.threads;
        options.windowSamples = row.window;
        options.expectedSamples = row.count;
        const auto writer = aud::AudWriter::create(options);
        ASSERT_TRUE(writer);
        EXPECT_EQ(writer->threads(), row.used);
        EXPECT_EQ(writeInPieces(samples, options, wholePieces()), audFileOf(RATE, samples));
    }
}

TEST(AudWriter, HeaderForACountKnownAhead) {
    // Holds values that no row computes, so a refused call that still wrote to the header would
    // show.
    const aud::AudHeader untouched = aud::makeAudHeader(7, 7, 7);
    // For 1025 samples the second chunk's single sample is doubled: 1 code byte, and 1026 * 2 =
    // 2052 bytes of PCM. For 2^31 - 2 there are 2^21 chunks, whose headers take 2^24 bytes and
    // whose codes take 2^30 - 1; the PCM is 2^32 - 4 bytes.
    struct Row {
        std::uint64_t count;
        aud::Status status;
        aud::AudHeader header;
    };
    // The PCM size field holds 2^32 - 1 bytes: 2^31 - 1 samples, an odd
    // count that its copy makes 2^31, no longer fits.
    const std::vector<Row> rows{{0, aud::Status::Ok, aud::makeAudHeader(RATE, 0, 0)},
                                {1025, aud::Status::Ok,
                                 aud::makeAudHeader(RATE, 8 + 512 + 8 + 1, 2052)},
                                {(1ull << 31) - 2, aud::Status::Ok,
                                 aud::makeAudHeader(RATE, (1u << 24) + (1u << 30) - 1, 0xFFFFFFFC)},
                                {(1ull << 31) - 1, aud::Status::OutputTooLarge, untouched}};
    for (const Row& row : rows) {
        aud::AudHeader header = untouched;
        EXPECT_EQ(aud::audHeaderFor(RATE, row.count, header), row.status) << row.count;
        EXPECT_EQ(header, row.header) << row.count;
    }
    // The 12-byte file header comes on top of the data size of the row for 1025 above: 12 + 529 =
    // 541.
    EXPECT_EQ(aud::audFileBytesFor(1025), 12u + 8 + 512 + 8 + 1);
}

// The header of the chunks an encode cut short keeps is the header of the
// file their samples encode to, for every length of a last block; the writer
// gives these chunks, so a cut after any of them is described.
TEST(AudWriter, HeaderForWrittenChunksDescribesTheChunksOfEveryCount) {
    for (std::uint64_t count = 1; count <= 3 * aud::AUD_BLOCK_SAMPLES; ++count) {
        const aud::AudLayout layout = aud::audLayoutFor(count);
        aud::AudHeader known;
        ASSERT_EQ(aud::audHeaderFor(RATE, count, known), aud::Status::Ok);
        EXPECT_EQ(aud::audHeaderForWrittenChunks(RATE, layout.dataSize), known) << count;
        EXPECT_EQ(layout.fileBytes, aud::AUD_HEADER_SIZE + known.dataSize) << count;
        EXPECT_EQ(layout.outSize, known.outSize) << count;
    }
    EXPECT_EQ(aud::audHeaderForWrittenChunks(RATE, 0), aud::makeAudHeader(RATE, 0, 0));
}

TEST(AudWriter, HeaderForChunksRefusesSizesPast32Bits) {
    const aud::AudHeader untouched = aud::makeAudHeader(7, 7, 7);
    struct Row {
        std::uint64_t chunkBytes, pcmBytes;
        aud::Status status;
    };
    const std::vector<Row> rows{{0xFFFFFFFF, 0xFFFFFFFF, aud::Status::Ok},
                                {0x100000000, 8, aud::Status::OutputTooLarge},
                                {8, 0x100000000, aud::Status::OutputTooLarge}};
    for (const Row& row : rows) {
        aud::AudHeader header = untouched;
        EXPECT_EQ(aud::audHeaderForChunks(RATE, row.chunkBytes, row.pcmBytes, header), row.status);
        EXPECT_EQ(header, row.status == aud::Status::Ok
                              ? aud::makeAudHeader(RATE, static_cast<std::uint32_t>(row.chunkBytes),
                                                   static_cast<std::uint32_t>(row.pcmBytes))
                              : untouched);
    }
}

TEST(AudWriter, WindowForARun) {
    struct Row {
        std::uint64_t samples;
        unsigned threads;
        std::size_t window;
    };
    const std::vector<Row> rows{{0, 1, aud::AUD_BLOCK_SAMPLES},
                                {1025, 1, 2 * aud::AUD_BLOCK_SAMPLES},
                                {1025, 4, 2 * aud::AUD_BLOCK_SAMPLES},
                                {100 * aud::DEFAULT_PARALLEL_WINDOW, 1,
                                 aud::DEFAULT_PARALLEL_WINDOW},
                                {aud::UNKNOWN_LENGTH, 1, aud::DEFAULT_WRITER_WINDOW},
                                {aud::UNKNOWN_LENGTH, 2, aud::DEFAULT_PARALLEL_WINDOW}};
    for (const Row& row : rows)
        EXPECT_EQ(aud::writerWindowFor(row.samples, row.threads), row.window) << row.samples;
}

}  // namespace
