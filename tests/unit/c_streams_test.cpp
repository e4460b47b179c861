// The C interface's reader and writer handles give what its whole-file calls
// give, in any pieces; what the C calls refuse, with nothing written; the
// version; and aud_decode_file out of memory, which leaves *out all zero.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "audformat.h"
#include "audformat/aud_file.hpp"
#include "support/address_space.hpp"
#include "support/fixtures.hpp"
#include "support/signals.hpp"
#include "support/streams.hpp"

namespace {

using namespace testing_support;

// Each test builds its input in memory, takes the expected result from a whole-file call or a
// constant, and compares what the handles or refused calls give. Reading is driven by events: the
// reader says when it needs input, and its header is fetched once the walk has ended. Writing
// alternates adding with draining, and the header is filled in last. The memory test runs in a
// forked child, so its address-space limit ends with that process.
constexpr std::uint16_t RATE = 8000;

struct CRead {
    aud_status end = AUD_OK;
    Bytes pcm;
    std::vector<std::uint64_t> warningOffsets;
    aud_header header{};
};

// The length is only what the reader is told, so it may be AUD_LENGTH_UNKNOWN while the file's
// real size still decides when input runs out. The loop is left only by an END event.
CRead readThroughHandle(const Bytes& file, std::uint64_t length, const Cut& cut) {
    aud_reader* reader = nullptr;
    EXPECT_EQ(aud_reader_create(length, 0, &reader), AUD_OK);
    CRead r;
    Bytes piece;
    std::size_t at = 0;
    std::vector<std::uint8_t> room(AUD_MAX_CHUNK_PCM_ROOM);
    // Flips on every call, also after a continue, so a single walk mixes calls that pass room with
    // calls that pass null and 0.
    for (bool ownRoom = false;; ownRoom = !ownRoom) {
        aud_event e;
        EXPECT_EQ(aud_reader_next(reader, ownRoom ? nullptr : room.data(),
                                  ownRoom ? 0 : room.size(), &e),
                  AUD_OK);
        if (e.kind == AUD_EVENT_NEED_INPUT) {
            if (at == file.size()) {
                // Without this a reader that does not know the length would go on asking for
                // input; the next call can then end the walk.
                aud_reader_end_input(reader);
                continue;
            }
            const std::size_t n = std::min(cut(file.size() - at), file.size() - at);
            // The one buffer is overwritten for each piece, and only after the reader has asked
            // for more, so earlier input is gone by the next feed.
            piece.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                         file.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
            EXPECT_EQ(aud_reader_feed(reader, piece.data(), piece.size()), AUD_OK);
        } else if (e.kind == AUD_EVENT_WARNING) {
            r.warningOffsets.push_back(e.warning.chunk_offset);
        } else if (e.kind == AUD_EVENT_PCM) {
            // Copied out at once, since the next call may reuse the room that e.pcm points into.
            r.pcm.insert(r.pcm.end(), e.pcm, e.pcm + e.pcm_bytes);
        } else if (e.kind == AUD_EVENT_END) {
            r.end = e.status;
            break;
        }
    }
    aud_reader_header(reader, &r.header);
    aud_reader_free(reader);
    return r;
}

TEST(CStreams, TheReaderHandleGivesWhatAudDecodeFileGives) {
    // The first file's header says 5 bytes while its chunks announce 2048 + 401 + 28 = 2477, and
    // 401 is odd. The second has a wrong id in its second chunk, after 16 bytes of PCM.
    const std::vector<Bytes> files{
        audFile(RATE, {{512, 2048, {}}, {100, 401, {}}, {7, 28, {}}}, 5),
        audFile(RATE, {{4, 16, KNOWN_CODES}, {2, 8, {}, 0xDEAE}}),
        audFile(RATE, {{4, 16, KNOWN_CODES}}, -1, 0, 99),
    };
    for (const Bytes& file : files) {
        aud_decoded d;
        // Not asserted to be AUD_OK: a damaged file's status is itself the expected ending.
        const aud_status status = aud_decode_file(file.data(), file.size(), 0, &d);
        Bytes pcm(reinterpret_cast<const std::uint8_t*>(d.samples),
                  reinterpret_cast<const std::uint8_t*>(d.samples) + d.pcm_bytes);
        for (const std::uint64_t length : {std::uint64_t{file.size()}, AUD_LENGTH_UNKNOWN}) {
            const CRead r = readThroughHandle(file, length, randomPieces(11, 50));
            EXPECT_EQ(r.end, status);
            EXPECT_EQ(r.pcm, pcm);
            std::vector<std::uint64_t> offsets;
            for (std::uint64_t i = 0; i < d.warning_count; ++i)
                offsets.push_back(d.warnings[i].chunk_offset);
            EXPECT_EQ(r.warningOffsets, offsets);
            EXPECT_EQ(r.header.sample_rate, d.sample_rate);
            EXPECT_EQ(r.header.out_size, d.announced_pcm_bytes);
        }
        aud_decoded_free(&d);
    }
}

TEST(CStreams, TheWriterHandleGivesWhatAudEncodeFileGives) {
    const Samples samples = speechLikeNoiseOfLength(5000, RATE, 1);
    std::uint8_t* whole = nullptr;
    std::uint64_t wholeSize = 0;
    ASSERT_EQ(aud_encode_file(samples.data(), samples.size(), RATE, &whole, &wholeSize), AUD_OK);
    // 0: the library's choice, for a stream of unknown length the usable cores.
    for (const std::uint32_t threads : {1u, 2u, 0u}) {
        aud_writer* writer = nullptr;
        ASSERT_EQ(aud_writer_create(RATE, threads, AUD_LENGTH_UNKNOWN, &writer), AUD_OK);
        // Room for the header, which is written over these bytes once the sizes are known.
        Bytes file(12);
        std::size_t given = 0;
        std::uint8_t chunk[AUD_MAX_WRITER_CHUNK_BYTES];
        const auto takeAll = [&] {
            // Starts at 1 only to enter the loop; a take that gives 0 bytes means nothing is
            // ready.
            for (std::uint64_t n = 1; n != 0;) {
                EXPECT_EQ(aud_writer_take(writer, chunk, sizeof chunk, &n), AUD_OK);
                file.insert(file.end(), chunk, chunk + n);
            }
        };
        while (given < samples.size()) {
            std::uint64_t taken = 0;
            // Pieces of 333 do not line up with blocks of 1024: the first block ends 25 samples
            // into the fourth piece.
            const std::size_t piece = std::min<std::size_t>(333, samples.size() - given);
            EXPECT_EQ(aud_writer_add(writer, samples.data() + given, piece, &taken), AUD_OK);
            // Advances by what was taken, not by what was offered, so samples left over are
            // offered again after the drain.
            given += taken;
            takeAll();
        }
        EXPECT_EQ(aud_writer_finish(writer), AUD_OK);
        // The samples past the last full block, 5000 - 4 * 1024 = 904, come out only after the
        // finish, so a second drain is needed.
        takeAll();
        EXPECT_EQ(aud_writer_header(writer, file.data(), 12), AUD_OK);
        EXPECT_EQ(file, Bytes(whole, whole + wholeSize)) << threads;
        aud_writer_free(writer);
    }
    aud_free(whole);
}

// A rate of 0 is written as meristo writes it; a state with its reserved
// field set is refused with nothing written.
TEST(CStreams, TakeARateOfZeroAndRefuseAReservedStateWithNothingWritten) {
    const Samples samples{1, 2, 3, 4};
    std::uint8_t* file = nullptr;
    std::uint64_t size = 0;
    ASSERT_EQ(aud_encode_file(samples.data(), samples.size(), 0, &file, &size), AUD_OK);
    EXPECT_EQ(Bytes(file, file + size), aud::encodeFile(samples, 0).file);
    // The rate is the header's first two bytes.
    EXPECT_EQ(Bytes(file, file + 2), (Bytes{0, 0}));
    aud_free(file);
    aud_writer* writer = nullptr;
    ASSERT_EQ(aud_writer_create(0, 1, AUD_LENGTH_UNKNOWN, &writer), AUD_OK);
    aud_writer_free(writer);
    EXPECT_EQ(aud_sample_rate_valid(0), 1);
    EXPECT_EQ(aud_sample_rate_valid(AUD_MAX_SAMPLE_RATE), 1);
    EXPECT_EQ(aud_sample_rate_valid(AUD_MAX_SAMPLE_RATE + 1), 0);

    const aud_state reserved{0, 7, 0};
    aud_state state = reserved;
    std::int16_t out[8] = {};
    // The sizes match, 4 bytes of codes to 8 samples here and 4 samples to 2 bytes below, so the
    // state is the only reason to refuse.
    EXPECT_EQ(aud_decode_chunk(KNOWN_CODES.data(), 4, &state, out, 8), AUD_ERROR_INVALID_STATE);
    std::uint8_t codes[2] = {};
    EXPECT_EQ(aud_encode_block(samples.data(), 4, &state, codes, 2), AUD_ERROR_INVALID_STATE);
    EXPECT_EQ(std::memcmp(&state, &reserved, sizeof state), 0);
    EXPECT_EQ(std::vector<std::int16_t>(out, out + 8), std::vector<std::int16_t>(8, 0));
    EXPECT_EQ(codes[0] | codes[1], 0);
}

TEST(CStreams, TellTheVersion) {
    EXPECT_EQ(aud_version_number(), static_cast<std::uint32_t>(AUDFORMAT_VERSION_NUMBER));
    EXPECT_STREQ(aud_version_string(), AUDFORMAT_VERSION_STRING);
    // The std::string on the left makes this a comparison of text, not of pointers.
    EXPECT_EQ(std::to_string(AUDFORMAT_VERSION_MAJOR) + "." +
                  std::to_string(AUDFORMAT_VERSION_MINOR) + "." +
                  std::to_string(AUDFORMAT_VERSION_PATCH),
              aud_version_string());
}

// A 512 KiB file that decodes to 4 GiB, after one chunk with a warning, in a
// process that may map 1 GiB more than it has: the PCM cannot be had.
TEST(CStreams, DecodeFileOutOfMemoryLeavesTheResultAllZero) {
#ifdef AUD_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the limit leaves";
#else
    // Each chunk is just its 8-byte header, so 65536 of them and the file header take 524300
    // bytes. They announce 65535 * 65520 + 3 = 4293853203 bytes of PCM, still below 2^32.
    std::vector<AudChunk> chunks(65535, AudChunk{0, 65520, {}});
    chunks.insert(chunks.begin(), AudChunk{0, 3, {}});
    const Bytes bomb = audFile(RATE, chunks);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set in the child alone, after the file is built. _exit skips the exit handlers and
        // buffered output inherited from the test process; 2 means the limit could not be set, 1 a
        // wrong result.
        if (!limitAddressSpace(std::uint64_t{1} << 30)) _exit(2);
        aud_decoded d;
        // Filled with a nonzero pattern so that zeros found afterwards must have been written by
        // the call.
        std::memset(&d, 0x5A, sizeof d);
        const aud_status status = aud_decode_file(bomb.data(), bomb.size(), 0, &d);
        const aud_decoded zero{};
        _exit(status == AUD_ERROR_NO_MEMORY && std::memcmp(&d, &zero, sizeof d) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Fails if a signal killed the child, which would leave no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
