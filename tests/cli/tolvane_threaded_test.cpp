// Large files take the threaded path: every chunk decoded as it is read, into
// one of two buffers, while a thread of its own writes the other. The whole
// WAV and the console must be those of the rules, on inputs that stress the
// buffers' hand-over: random code bytes, codes that clamp at full scale,
// chunks cut, stretched, odd or without codes among plain ones, chunks that
// fill a buffer exactly and chunks that leave room at its end, a console line
// between buffers, and files just below and at the size that chooses the
// path.
#include <gtest/gtest.h>

#include "support/cli.hpp"
#include "platform/threads.hpp"
#include "support/audkit.hpp"
#include "support/library_agreement.hpp"

namespace {

using namespace testing_support;

constexpr std::uint16_t RATE = 22050;

struct ThreadedCase {
    const char* what;
    std::vector<AudChunk> chunks;
    std::int64_t headerOutSize = -1;  // -1: the sum of the chunks' outSize
};

void PrintTo(const ThreadedCase& c, std::ostream* os) { *os << c.what; }

// The chunk area from which the output is written behind: its plain decoding
// is the size that takes the writer.
constexpr std::size_t THRESHOLD = platform::WRITER_THREAD_MIN_BYTES / 4;

std::size_t chunkAreaOf(const std::vector<AudChunk>& chunks) {
    std::size_t bytes = 0;
    for (const AudChunk& c : chunks) bytes += 8 + c.compSize;
    return bytes;
}

AudChunk plain(std::uint16_t compSize, Bytes codes = {}) {
    return {compSize, static_cast<std::uint16_t>(4 * compSize), std::move(codes)};
}

// Plain chunks of 512 codes, then one whose size makes the chunk area `bytes`.
std::vector<AudChunk> chunkAreaOfSize(std::size_t bytes) {
    std::vector<AudChunk> chunks(2000, plain(512));
    chunks.push_back(plain(static_cast<std::uint16_t>(bytes - chunkAreaOf(chunks) - 8)));
    return chunks;
}

// Codes that drive the predictor to one end and hold it there, then to the other.
std::vector<AudChunk> clampingChunks() {
    std::vector<AudChunk> chunks;
    for (int i = 0; i < 2100; ++i)
        chunks.push_back(plain(512, Bytes(512, i % 6 < 3 ? 0x77 : 0xFF)));
    return chunks;
}

// Plain chunks of many sizes with every other kind of chunk between them.
std::vector<AudChunk> mixedChunks() {
    std::vector<AudChunk> chunks;
    std::uint32_t x = 12345;
    for (int i = 0; chunkAreaOf(chunks) < 3 * THRESHOLD; ++i) {
        x = x * 1664525u + 1013904223u;
        const auto c = static_cast<std::uint16_t>(1 + (x >> 16) % 4000);
        switch (i % 11) {
            case 3: chunks.push_back({c, static_cast<std::uint16_t>(4 * c - 2), {}}); break;
            case 5: chunks.push_back({c, static_cast<std::uint16_t>(4 * c + 8), {}}); break;
            case 6: chunks.push_back({c, static_cast<std::uint16_t>(4 * c + 3), {}}); break;
            case 7: chunks.push_back({0, 6, {}}); break;
            case 8: chunks.push_back({0, 0, {}}); break;
            case 9: chunks.push_back(i % 2 ? plain(16380) : AudChunk{65535, 65520, {}}); break;
            default: chunks.push_back(plain(c));
        }
    }
    return chunks;
}

std::vector<ThreadedCase> cases() {
    const std::size_t threshold = THRESHOLD;
    // PCM of 16 KiB a chunk fills a buffer exactly; of 65520 bytes it leaves room.
    static_assert(platform::WRITER_BUFFER_BYTES % (4 * 4096) == 0);
    return {
        {"randomCodes", std::vector<AudChunk>(2100, plain(512))},
        {"clampsAtFullScale", clampingChunks()},
        {"mixedChunks", mixedChunks()},
        {"chunksFillingTheBufferExactly", std::vector<AudChunk>(600, plain(4096))},
        {"chunksLeavingRoomAtTheBufferEnd", std::vector<AudChunk>(200, plain(16380))},
        {"justBelowTheThreshold", chunkAreaOfSize(threshold - 1)},
        {"atTheThreshold", chunkAreaOfSize(threshold)},
        {"justAboveTheThreshold", chunkAreaOfSize(threshold + 1)},
        // The header is written again once the writer has written all before it.
        {"wrongHeaderOutSize", std::vector<AudChunk>(2100, plain(512)), 1000},
    };
}

class TolvaneThreaded : public ::testing::TestWithParam<ThreadedCase> {};

TEST_P(TolvaneThreaded, WholeOutputAndConsoleAreThoseOfTheRules) {
    const ThreadedCase& c = GetParam();
    TempDir dir;
    const Bytes aud = audFile(RATE, c.chunks, c.headerOutSize);
    dir.write("T.AUD", aud);
    const ProgramRun run = runIn(dir.path(), TOLVANE, {"T"});
    std::vector<std::string> console;
    for (const AudChunk& chunk : c.chunks)
        if (chunk.outSize < 4 * chunk.compSize || chunk.outSize % 2 != 0)
            console.push_back("Chunk size is worng in : T.AUD = " + std::to_string(chunk.compSize) +
                              "->" + std::to_string(chunk.outSize));
    if (c.headerOutSize >= 0) console.push_back("Wrong Output size in :T.AUD");
    console.push_back("Done.");
    EXPECT_EQ(run.output, tolvaneBanner() + lines(console));
    EXPECT_EQ(run.status, 0);
    expectDecodeFileAgrees(aud, run, dir.read("T.WAV"));
    EXPECT_TRUE(dir.read("T.WAV") == expectedWavOf(RATE, c.chunks)) << "the WAV differs";
    expectAudkitDecodeAgrees(aud, run, dir.read("T.WAV"));
}

INSTANTIATE_TEST_SUITE_P(LargeFiles, TolvaneThreaded, ::testing::ValuesIn(cases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

}  // namespace
