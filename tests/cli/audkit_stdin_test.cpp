// audkit encode's input one way: a file named, a regular file on standard
// input and a pipe give the same AUD and the same words, in memory that does
// not grow with what the walk to the samples passes over; a "data" chunk
// that declares more than the input holds converts up to its end, with a
// warning, and info tells the frames there are. (meristo's refusal of such a
// file is in meristo_early_ends_test.cpp.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/audkit.hpp"
#include "support/cli.hpp"
#include "support/fixtures.hpp"

namespace {

using namespace testing_support;

constexpr std::uint16_t RATE = 22050;

Samples someSound(std::size_t count) {
    Samples s(count);
    for (std::size_t i = 0; i < count; ++i)
        s[i] = static_cast<std::int16_t>((i * 7919) % 20000) - 10000;
    return s;
}

// The data chunk's header declaring `declared` bytes, the samples after it.
Bytes monoWavDeclaring(const Samples& samples, std::uint32_t declared) {
    return joined({riffFile({pcmFmtChunk(RATE)}), riffChunk("data", {}, declared), pcmOf(samples)});
}

Bytes stereoOf(const Samples& samples) {
    ByteWriter pcm;
    for (const std::int16_t s : samples)
        pcm.u16(static_cast<std::uint16_t>(s)).u16(static_cast<std::uint16_t>(s));
    return riffFile({fmtChunk(1, 2, RATE, 16), riffChunk("data", pcm.bytes)});
}

// audkit's words on the file IN.WAV as they are on standard input.
std::string withStandardInputName(const std::string& words) {
    std::string renamed;
    std::size_t from = 0;
    for (std::size_t at; (at = words.find("IN.WAV", from)) != std::string::npos; from = at + 6)
        renamed += words.substr(from, at - from) + "-";
    return renamed + words.substr(from);
}

struct InputCase {
    const char* what;
    Bytes wav;
    bool needsSndfile = false;
};

// Each way in gives what the file named gives, its name apart.
TEST(AudkitStandardInput, AFileAndAPipeGiveWhatTheNamedFileGives) {
    const Samples sound = someSound(3000);
    const std::vector<InputCase> cases = {
        {"mono", wavFile(RATE, sound)},
        {"chunkBeforeData", riffFile({pcmFmtChunk(RATE), riffChunk("LIST", Bytes(301, 'x')),
                                      riffChunk("data", pcmOf(sound))})},
        {"declaresMoreThanItHolds", monoWavDeclaring(sound, 0x7FFFF000u)},
        {"stereo", stereoOf(sound), true},
        {"float", riffFile({fmtChunk(3, 1, RATE, 32), riffChunk("data", Bytes(4000, 0))}), true},
        {"notSound", Bytes(500, 'x')},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsSndfile && !AUDKIT_WITH_SNDFILE) continue;
        TempDir dir;
        dir.write("IN.WAV", c.wav);
        const AudkitRun named = runAudkit(dir.path(), {"encode", "IN.WAV", "-o", "NAMED.AUD"});
        const AudkitRun file = runAudkit(dir.path(), {"encode", "-", "-o", "FILE.AUD"}, c.wav);
        const AudkitRun piped =
            runAudkitOnPipe(dir.path(), {"encode", "-", "-o", "PIPE.AUD"}, {c.wav, 0, {}});
        for (const AudkitRun* run : {&file, &piped}) {
            EXPECT_EQ(run->status, named.status) << run->err;
            EXPECT_EQ(run->err, withStandardInputName(named.err));
        }
        EXPECT_EQ(dir.exists("NAMED.AUD"), named.status == 0);
        if (named.status == 0) {
            EXPECT_TRUE(dir.read("FILE.AUD") == dir.read("NAMED.AUD"));
            EXPECT_TRUE(dir.read("PIPE.AUD") == dir.read("NAMED.AUD"));
        }
    }
}

// What `espeak-ng --stdout > f.wav` leaves: a header that promises more than
// follows. encode takes the samples there are and says so; info counts them.
TEST(AudkitStandardInput, ADataChunkLongerThanTheFileConvertsWithAWarning) {
    const Samples sound = someSound(1001);
    TempDir dir;
    dir.write("IN.WAV", monoWavDeclaring(sound, 0x7FFFF000u));
    const AudkitRun run = runAudkit(dir.path(), {"encode", "IN.WAV"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "audkit: IN.WAV: warning: the data chunk declares 1073739776 samples, the input "
              "held 1001\n");
    EXPECT_TRUE(dir.read("IN.AUD") == audFileOf(RATE, sound));
    const AudkitRun info = runAudkit(dir.path(), {"info", "IN.WAV"});
    EXPECT_EQ(info.out,
              "IN.WAV: PCM, 22050 Hz, 1 channel, 16 bits, 1001 frames\n"
              "  duration: 00:00:00.045 = 1001 samples\n"
              "  audkit encode takes it; meristo: the data chunk declares 1073739776 samples, "
              "the file holds 1001 (unexpected end of file)\n");
}

// A chunk of 512 MiB before "data", through a pipe: the walk passes over it
// without keeping it, on meristo's path as on libsndfile's.
TEST(AudkitStandardInput, APipeIsReadInBoundedMemory) {
    constexpr std::uint32_t SKIPPED = 512u << 20;
    const Samples sound = someSound(2000);
    const Bytes mono = riffFile({pcmFmtChunk(RATE)});
    const Bytes stereo = stereoOf(sound);
    struct PipeCase {
        const char* what;
        Bytes head;  // up to the skipped chunk's body
        Bytes tail;  // from the "data" chunk on
        bool needsSndfile;
    };
    const Bytes stereoFmt(stereo.begin() + 12, stereo.begin() + 36);
    const Bytes stereoData(stereo.begin() + 36, stereo.end());
    const std::vector<PipeCase> cases = {
        {"mono", joined({mono, riffChunk("junk", {}, SKIPPED)}), riffChunk("data", pcmOf(sound)),
         false},
        {"stereo",
         joined({Bytes(stereo.begin(), stereo.begin() + 12), stereoFmt,
                 riffChunk("junk", {}, SKIPPED)}),
         stereoData, true},
    };
    for (const PipeCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsSndfile && !AUDKIT_WITH_SNDFILE) continue;
        TempDir dir;
        long peakKiB = 0;
        const AudkitRun run = runAudkitOnPipe(dir.path(), {"encode", "-", "-o", "OUT.AUD"},
                                              {c.head, SKIPPED, c.tail}, &peakKiB);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(dir.exists("OUT.AUD") && dir.read("OUT.AUD") == audFileOf(RATE, sound));
        EXPECT_LT(peakKiB, 128 * 1024) << "the skipped chunk was held in memory";
    }
}

}  // namespace
