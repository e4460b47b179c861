// aud_reader_read: a stream's samples in every form, cut from the PCM bytes
// across chunks and calls, give what aud_reader_next and aud_decode_file
// give, whatever the pieces fed and the room given; what it refuses; and
// aud_reader_next refused while samples wait in the reader; and a read that
// cannot have its memory, which loses nothing.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

#include "audformat.h"
#include "support/address_space.hpp"
#include "support/fixtures.hpp"
#include "support/signals.hpp"
#include "support/streams.hpp"

namespace {

using namespace testing_support;

constexpr std::uint16_t RATE = 8000;
constexpr std::int32_t FORMS[] = {AUD_SAMPLES_SKIP, AUD_SAMPLES_INT16, AUD_SAMPLES_INT32,
                                  AUD_SAMPLES_FLOAT32, AUD_SAMPLES_FLOAT64};

// The PCM bytes and ending aud_decode_file gives.
struct Decoded {
    aud_status status;
    Bytes pcm;
    std::vector<aud::DecodeWarning> warnings;
};

Decoded decodeFile(const Bytes& file) {
    aud_decoded d;
    Decoded r{aud_decode_file(file.data(), file.size(), 0, &d), {}, {}};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(d.samples);
    if (d.pcm_bytes != 0) r.pcm.assign(bytes, bytes + d.pcm_bytes);
    for (std::uint64_t i = 0; i < d.warning_count; ++i) {
        aud::DecodeWarning w;
        w.kind = static_cast<aud::DecodeWarningKind>(d.warnings[i].kind);
        w.chunkOffset = d.warnings[i].chunk_offset;
        w.compSize = d.warnings[i].comp_size;
        w.outSize = d.warnings[i].out_size;
        w.pcmBytes = d.warnings[i].pcm_bytes;
        r.warnings.push_back(w);
    }
    aud_decoded_free(&d);
    return r;
}

struct SampleFile {
    const char* what;
    Bytes file;
    std::uint64_t length;  // as the reader is told: the file's, or unknown
};

void PrintTo(const SampleFile& c, std::ostream* os) { *os << c.what; }

std::vector<SampleFile> sampleFiles() {
    const Bytes speech = audFileOf(RATE, speechLikeNoiseOfLength(4500, RATE, 3));
    // Odd outSizes (warned of) whose samples straddle the chunks, a chunk of
    // no codes and one of a single byte; the header's outSize is wrong too.
    const Bytes odd =
        audFile(RATE,
                {{512, 2047, {}}, {100, 401, {}}, {0, 3, {}}, {3, 1, {}}, {7, 27, {}}, {1, 5, {}}},
                5);
    // A wrong id after 2449 bytes of PCM: the odd last byte is no sample.
    const Bytes damaged =
        audFile(RATE, {{100, 401, {}}, {512, 2048, {}}, {2, 8, {}, 0xDEAE}, {4, 16, {}}});
    // A stream cut inside its fourth chunk: the first three are given.
    const Bytes cut = withLength(speech, speech.size() - 300);
    const Bytes empty = audFile(RATE, {});
    return {
        {"multiChunk", speech, speech.size()}, {"oddChunks", odd, odd.size()},
        {"damaged", damaged, damaged.size()},  {"cutStream", cut, AUD_LENGTH_UNKNOWN},
        {"noChunks", empty, empty.size()},
    };
}

class ReadSamples : public ::testing::TestWithParam<SampleFile> {};

TEST_P(ReadSamples, GiveTheWholeSamplesAndTheWalkOfReadingByChunks) {
    const SampleFile& c = GetParam();
    const HandleRead byChunks = readByNext(c.file, c.length, wholePieces());
    if (c.length != AUD_LENGTH_UNKNOWN) {
        const Decoded d = decodeFile(c.file);
        ASSERT_EQ(byChunks.given, d.pcm);
        ASSERT_EQ(byChunks.walk.end, static_cast<aud::Status>(d.status));
        ASSERT_EQ(byChunks.walk.warnings, d.warnings);
    }
    const std::uint64_t count = aud_sample_count(byChunks.walk.pcmBytes);
    const std::uint64_t chunkSamples = 1024;
    const std::uint64_t maxes[] = {1, 3, chunkSamples, chunkSamples + 1, count + 1};
    const struct {
        const char* what;
        Cut cut;
    } cuts[] = {{"1 byte", piecesOf(1)}, {"7 bytes", piecesOf(7)}, {"whole", wholePieces()}};
    for (const auto& cut : cuts) {
        for (const std::int32_t form : FORMS) {
            const Bytes expected = samplesInForm(byChunks.given, form);
            for (const std::uint64_t max : maxes) {
                SCOPED_TRACE(std::string(cut.what) + ", form " + std::to_string(form) + ", max " +
                             std::to_string(max));
                const HandleRead r = readBySamples(c.file, c.length, cut.cut, form, max);
                EXPECT_TRUE(r.keptTheRules);
                EXPECT_EQ(r.walk, byChunks.walk);
                EXPECT_EQ(r.samples, count);
                EXPECT_EQ(r.given, expected);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReadSamples, ::testing::ValuesIn(sampleFiles()),
                         [](const ::testing::TestParamInfo<SampleFile>& row) {
                             return std::string(row.param.what);
                         });

aud_reader* fedReader(const Bytes& file) {
    aud_reader* reader = nullptr;
    EXPECT_EQ(aud_reader_create(file.size(), 0, &reader), AUD_OK);
    EXPECT_EQ(aud_reader_feed(reader, file.data(), file.size()), AUD_OK);
    return reader;
}

bool allZero(const aud_event& e) {
    const aud_event zero{};
    return std::memcmp(&e, &zero, sizeof e) == 0;
}

// A refused call writes no sample, zeroes *samples and *event, and leaves
// the reader where it was.
TEST(CReadSamples, RefuseWhatTheCallCannotTakeWithTheReaderUnmoved) {
    const Bytes file = audFile(RATE, {{4, 16, KNOWN_CODES}});
    aud_reader* reader = fedReader(file);
    std::int16_t out[8];
    std::uint64_t n = 0;
    aud_event e;
    const auto refused = [&](aud_reader* r, std::int32_t form, void* to, std::uint64_t max,
                             std::uint64_t* samples, aud_event* event) {
        n = 99;
        std::memset(&e, 0x5A, sizeof e);
        std::memset(out, 0x5A, sizeof out);
        EXPECT_EQ(aud_reader_read(r, form, to, max, samples, event), AUD_ERROR_INVALID_ARGUMENT);
        if (samples != nullptr) {
            EXPECT_EQ(n, 0u);
        }
        if (event != nullptr) {
            EXPECT_TRUE(allZero(e));
        }
        EXPECT_EQ(std::vector<std::int16_t>(out, out + 8), std::vector<std::int16_t>(8, 0x5A5A));
    };
    refused(nullptr, AUD_SAMPLES_INT16, out, 8, &n, &e);
    refused(reader, AUD_SAMPLES_INT16, out, 8, nullptr, &e);
    refused(reader, AUD_SAMPLES_INT16, out, 8, &n, nullptr);
    refused(reader, AUD_SAMPLES_SKIP - 1, out, 8, &n, &e);
    refused(reader, AUD_SAMPLES_FLOAT64 + 1, out, 8, &n, &e);
    for (const std::int32_t form : FORMS)
        if (form != AUD_SAMPLES_SKIP) refused(reader, form, nullptr, 1, &n, &e);

    // A null out without room, or to skip, is taken.
    EXPECT_EQ(aud_reader_read(reader, AUD_SAMPLES_INT16, nullptr, 0, &n, &e), AUD_OK);
    EXPECT_EQ(e.kind, AUD_EVENT_HEADER);
    EXPECT_EQ(aud_reader_read(reader, AUD_SAMPLES_SKIP, nullptr, 3, &n, &e), AUD_OK);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(aud_reader_read(reader, AUD_SAMPLES_INT16, out, 8, &n, &e), AUD_OK);
    EXPECT_EQ(std::vector<std::int16_t>(out, out + n), slice(KNOWN_SAMPLES, 3, 8));
    EXPECT_EQ(e.kind, AUD_EVENT_END);
    EXPECT_EQ(e.status, AUD_OK);
    aud_reader_free(reader);
}

// What waits in the reader (a chunk's PCM past a full out or none, or the
// odd byte a chunk leaves) comes first on the next call, and aud_reader_next
// is refused until it is taken.
TEST(CReadSamples, RefuseNextWhileSamplesWaitAndTakeItOnceTheyAreTaken) {
    const Bytes file = audFile(RATE, {{512, 2048, {}}, {100, 401, {}}, {3, 3, {}}, {7, 28, {}}});
    const Bytes expected =
        samplesInForm(readByNext(file, file.size(), wholePieces()).given, AUD_SAMPLES_INT16);
    aud_reader* reader = fedReader(file);
    std::vector<std::int16_t> out(1000);
    Bytes given;
    aud_event e;
    const auto read = [&](std::uint64_t max, std::int32_t kind) {
        std::uint64_t n = 0;
        ASSERT_EQ(aud_reader_read(reader, AUD_SAMPLES_INT16, out.data(), max, &n, &e), AUD_OK);
        ASSERT_EQ(e.kind, kind);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(out.data());
        given.insert(given.end(), bytes, bytes + 2 * n);
    };
    const auto nextRefused = [&] {
        EXPECT_EQ(aud_reader_next(reader, nullptr, 0, &e), AUD_ERROR_INVALID_ARGUMENT);
        EXPECT_TRUE(allZero(e));
    };
    read(0, AUD_EVENT_HEADER);
    read(0, AUD_EVENT_PCM);  // the first chunk decoded, all of it waiting
    EXPECT_EQ(given.size(), 0u);
    EXPECT_EQ(aud_reader_chunks(reader), 1u);
    nextRefused();
    read(1000, AUD_EVENT_PCM);
    nextRefused();
    read(24, AUD_EVENT_PCM);  // exactly the rest of the chunk
    ASSERT_EQ(aud_reader_next(reader, nullptr, 0, &e), AUD_OK);
    EXPECT_EQ(e.kind, AUD_EVENT_WARNING);  // the next chunk's odd outSize
    read(1000, AUD_EVENT_WARNING);         // its 200 samples; its odd byte waits
    EXPECT_EQ(given.size(), 2 * 1224u);
    nextRefused();
    read(1000, AUD_EVENT_END);
    EXPECT_EQ(given, expected);
    EXPECT_EQ(aud_reader_chunks(reader), 4u);
    ASSERT_EQ(aud_reader_next(reader, nullptr, 0, &e), AUD_OK);
    EXPECT_EQ(e.kind, AUD_EVENT_END);
    EXPECT_EQ(e.status, AUD_OK);
    aud_reader_free(reader);
}

// Reads of at least 4 MiB of widened samples bypass the caches from the
// first 16-byte boundary of out on, the samples before it one by one; the
// odd chunks carry a byte into every other chunk.
TEST(CReadSamples, GiveALongReadExactlyAtAnUnalignedAddress) {
    const Samples signal = speechLikeNoiseOfLength(1'200'000, RATE, 5);
    std::uint8_t* encoded = nullptr;
    std::uint64_t encodedSize = 0;
    ASSERT_EQ(aud_encode_file(signal.data(), signal.size(), RATE, &encoded, &encodedSize), AUD_OK);
    const Bytes speech(encoded, encoded + encodedSize);
    aud_free(encoded);
    const Bytes odd = audFile(RATE, std::vector<AudChunk>(600, AudChunk{1023, 4091, {}}));
    const struct {
        const char* what;
        const Bytes& file;
        std::int32_t form;
        std::size_t outOffset;  // samples past a 16-byte boundary
    } rows[] = {
        {"float32", speech, AUD_SAMPLES_FLOAT32, 1},
        {"float64", speech, AUD_SAMPLES_FLOAT64, 1},
        {"int32", speech, AUD_SAMPLES_INT32, 3},
        {"float32 of odd chunks", odd, AUD_SAMPLES_FLOAT32, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Decoded d = decodeFile(row.file);
        ASSERT_EQ(d.status, AUD_OK);
        const std::uint64_t count = aud_sample_count(d.pcm.size());
        ASSERT_GE(count * sampleWidth(row.form), std::uint64_t{4} << 20);
        const HandleRead r =
            readBySamples(row.file, row.file.size(), wholePieces(), row.form, count, row.outOffset);
        EXPECT_TRUE(r.keptTheRules);
        EXPECT_EQ(r.samples, count);
        EXPECT_TRUE(r.given == samplesInForm(d.pcm, row.form));  // not printed: megabytes
    }
}

// A read whose room for what waits cannot be had says NO_MEMORY before it
// takes a chunk: once memory is back, the read goes on with every sample.
// The memory is taken away in a forked child, by filling its address space
// up to a limit.
TEST(CReadSamples, OutOfMemoryLosesNoChunk) {
#ifdef AUD_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the limit leaves";
#else
    const Bytes file = audFile(RATE, {{512, 2048, {}}, {100, 400, {}}});
    const Bytes expected =
        samplesInForm(readByNext(file, file.size(), wholePieces()).given, AUD_SAMPLES_INT16);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        aud_reader* reader = nullptr;
        if (aud_reader_create(file.size(), 0, &reader) != AUD_OK ||
            aud_reader_feed(reader, file.data(), file.size()) != AUD_OK)
            _exit(2);
        std::vector<std::int16_t> out(4096);
        Bytes given;
        given.reserve(2 * out.size());
        std::vector<void*> hog;
        hog.reserve(std::size_t{1} << 16);
        if (!limitAddressSpace(std::uint64_t{64} << 20)) _exit(2);
        while (hog.size() < hog.capacity()) {
            void* block = std::malloc(4096);
            if (block == nullptr) break;
            hog.push_back(block);
        }
        if (hog.size() == hog.capacity()) _exit(3);  // the limit did not hold
        bool refused = false;
        for (;;) {
            std::uint64_t n = 0;
            aud_event e;
            const aud_status s =
                aud_reader_read(reader, AUD_SAMPLES_INT16, out.data(), out.size(), &n, &e);
            if (s == AUD_ERROR_NO_MEMORY && !refused && n == 0) {
                refused = true;
                for (void* block : hog) std::free(block);
                hog.clear();
                continue;
            }
            if (s != AUD_OK) _exit(4);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(out.data());
            given.insert(given.end(), bytes, bytes + 2 * n);
            if (e.kind == AUD_EVENT_END) break;
        }
        _exit(!refused ? 5 : given == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: samples lost; 5: no refusal";
#endif
}

}  // namespace
