// Other programs as real clients of our files: the WAVs that tolvane writes
// must open in sox, libsndfile and Python's wave with the right format and
// samples, and the WAVs that those tools and espeak-ng write must convert
// with meristo and come back through tolvane. A test skips, saying so, only
// where its tool is not installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "audformat/byte_order.hpp"
#include "support/cli.hpp"
#include "support/signals.hpp"

namespace {

using namespace testing_support;

// The full path of a program on PATH, or "" when there is none.
std::string findOnPath(const std::string& name) {
    // Directories are tried in PATH order and the first match wins, as in a shell. With PATH unset
    // the two usual system directories are searched.
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so it must expand in the
// test body itself. It also declares the variable there, so two uses in one test need different
// names, and it cannot be the body of an if without braces. The caller's semicolon ends the skip
// statement.
#define FIND_PEER_OR_SKIP(variable, program, package)                          \
    const std::string variable = findOnPath(program);                          \
    if (variable.empty())                                                      \
    GTEST_SKIP() << program << " is not installed (Debian package " << package \
                 << "); this peer is not checked"

// Lets raw bytes be compared with a string literal such as "RIFF".
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The format and samples of a 16-bit PCM WAV, found by walking its chunks
// (written here from the RIFF layout, independently of meristo's walk).
struct WavContent {
    // The zeros stay when no usable "fmt " chunk is found, so a test that expects format 1 fails
    // instead of reading garbage.
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
    std::vector<std::string> chunkIds;  // in file order, after "WAVE"
    // Samples as they stand in the file, cut to a whole number of 16-bit values. A second "data"
    // chunk would replace the first.
    Bytes pcm;
};

// Never fails outright: a file that is too short or lacks the RIFF tag gives an empty result, and
// a damaged one gives what was found before the walk ended. Callers must therefore check the
// fields before using the samples.
WavContent readWav(const Bytes& file) {
    WavContent wav;
    if (file.size() < 12 || text(Bytes(file.begin(), file.begin() + 4)) != "RIFF") return wav;
    // The first chunk follows the 12 bytes of "RIFF", the RIFF size and the form type. The RIFF
    // size is not used; the real file length bounds the walk.
    std::size_t at = 12;
    // Needs a whole 8-byte chunk header, which also keeps the subtraction for the available bytes
    // below from going under zero.
    while (at + 8 <= file.size()) {
        const std::string id(file.begin() + static_cast<std::ptrdiff_t>(at),
                             file.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::uint32_t size = aud::load32(file.data() + at + 4);
        const std::size_t body = at + 8;
        // A chunk may declare more than the file holds: with 4000 declared and 100 bytes left,
        // only 100 are used, so no read passes the end.
        const std::size_t available = std::min<std::size_t>(size, file.size() - body);
        wav.chunkIds.push_back(id);
        // The fields read here take up the first 16 bytes; a longer chunk is accepted and its
        // extra bytes are ignored.
        if (id == "fmt " && available >= 16) {
            wav.formatTag = aud::load16(file.data() + body);
            wav.channels = aud::load16(file.data() + body + 2);
            wav.sampleRate = aud::load32(file.data() + body + 4);
            // Offset 14 skips the byte rate at 8 and the block alignment at 12, which are not
            // kept.
            wav.bitsPerSample = aud::load16(file.data() + body + 14);
        } else if (id == "data") {
            const auto start = file.begin() + static_cast<std::ptrdiff_t>(body);
            // Clearing the lowest bit drops half a sample at the end: 101 available bytes give
            // 100.
            wav.pcm.assign(start, start + static_cast<std::ptrdiff_t>(available & ~std::size_t{1}));
        }
        // RIFF chunks start at even offsets, so an odd size is followed by a pad byte: a 5-byte
        // body moves the walk on by 8 + 5 + 1 = 14. The declared size is used here, not the
        // clamped one, so a chunk that runs past the end also ends the loop.
        at = body + size + (size & 1u);
    }
    return wav;
}

// ---------------------------------------------------------------------------
// WAVs written by tolvane, read by the peers.

// A WAV that tolvane wrote from a three-chunk AUD file: 1230 samples at 11025 Hz.
class TolvaneWavForPeers : public ::testing::Test {
protected:
    static constexpr std::uint32_t RATE = 11025;
    // The decoded byte counts of the three chunks that SetUp writes, over two bytes a sample: 2460
    // / 2 = 1230. Change both together.
    static constexpr std::size_t SAMPLES = (2048 + 400 + 12) / 2;

    // A fatal failure here keeps the test body from running, so each test can rely on MIX.WAV, wav
    // and pcm being there.
    void SetUp() override {
        // Each entry gives the encoded size and then the decoded size, which is four times as
        // large: 512 to 2048, 100 to 400, 3 to 12. The last two chunks are short, so the peers
        // also see samples from partly filled blocks.
        dir.write("MIX.AUD", audFile(RATE, {{512, 2048, {}}, {100, 400, {}}, {3, 12, {}}}));
        const ProgramRun run = runIn(dir.path(), TOLVANE, {"MIX"});
        ASSERT_EQ(run.status, 0) << run.output;
        wav = dir.read("MIX.WAV");
        // 44 + 2460 = 2504 bytes. This must hold before the next line steps 44 bytes into the
        // vector.
        ASSERT_EQ(wav.size(), 44 + 2 * SAMPLES);
        pcm.assign(wav.begin() + 44, wav.end());
    }

    // Runs a peer in the directory and returns its standard output.
    std::string peer(const std::string& program, const std::vector<std::string>& arguments) {
        const ProgramRun run = runIn(dir.path(), program, arguments);
        // Not an ASSERT, since those only work in functions that return void. A failing peer is
        // recorded and the test goes on with whatever was printed.
        EXPECT_EQ(run.status, 0) << program << " failed: " << run.output;
        return run.output;
    }

    TempDir dir;
    Bytes wav;
    // The sample bytes without the WAV header, the reference for each peer's raw output.
    Bytes pcm;
};

TEST_F(TolvaneWavForPeers, SoxReadsFormatAndSamples) {
    FIND_PEER_OR_SKIP(soxi, "soxi", "sox");
    FIND_PEER_OR_SKIP(sox, "sox", "sox");
    EXPECT_EQ(peer(soxi, {"-r", "MIX.WAV"}), "11025\n");
    EXPECT_EQ(peer(soxi, {"-c", "MIX.WAV"}), "1\n");
    EXPECT_EQ(peer(soxi, {"-s", "MIX.WAV"}), std::to_string(SAMPLES) + "\n");
    EXPECT_EQ(peer(soxi, {"-b", "MIX.WAV"}), "16\n");
    EXPECT_EQ(peer(soxi, {"-e", "MIX.WAV"}), "Signed Integer PCM\n");
    // The output format is spelled out, with -L for little-endian, so that the headerless file can
    // be compared byte for byte with the WAV's samples on any machine.
    peer(sox, {"MIX.WAV", "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "MIX.RAW"});
    EXPECT_EQ(dir.read("MIX.RAW"), pcm);
}

TEST_F(TolvaneWavForPeers, LibsndfileReadsFormatAndSamples) {
    FIND_PEER_OR_SKIP(info, "sndfile-info", "sndfile-programs");
    FIND_PEER_OR_SKIP(convert, "sndfile-convert", "sndfile-programs");
    const std::string report = peer(info, {"MIX.WAV"});
    // The labels are matched with their exact spacing and, with the newline, to the end of the
    // value, so 11025 cannot match the start of a longer number.
    EXPECT_NE(report.find("Sample Rate : 11025\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Frames      : " + std::to_string(SAMPLES) + "\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("Channels    : 1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Bit Width     : 16\n"), std::string::npos) << report;
    // libsndfile names any oddity of a header it reads in its report.
    EXPECT_EQ(report.find("Should"), std::string::npos) << report;
    // Without its first letter the word is found as both "Error" and "error".
    EXPECT_EQ(report.find("rror"), std::string::npos) << report;
    peer(convert, {"-pcm16", "-endian=little", "MIX.WAV", "MIX.raw"});
    EXPECT_EQ(dir.read("MIX.raw"), pcm);
}

TEST_F(TolvaneWavForPeers, PythonWaveReadsFormatAndSamples) {
    FIND_PEER_OR_SKIP(python, "python3", "python3");
    const std::string script =
        "import sys, wave\n"
        "with wave.open(sys.argv[1], 'rb') as w:\n"
        "    print(w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes())\n"
        "    open(sys.argv[2], 'wb').write(w.readframes(w.getnframes()))\n";
    // With -c, Python puts the first argument after the script in sys.argv[1]. The script prints
    // rate, channels, bytes per sample and frames, so the 2 stands for 16 bits.
    EXPECT_EQ(peer(python, {"-c", script, "MIX.WAV", "MIX.PCM"}),
              "11025 1 2 " + std::to_string(SAMPLES) + "\n");
    EXPECT_EQ(dir.read("MIX.PCM"), pcm);
}

// What tolvane writes, meristo takes back: the AUD of the decoded samples.
TEST_F(TolvaneWavForPeers, MeristoReadsSamples) {
    // The second name keeps the output apart from MIX.AUD, which the fixture wrote as tolvane's
    // input.
    const ProgramRun run = runIn(dir.path(), MERISTO, {"MIX.WAV", "AGAIN"});
    EXPECT_EQ(run.output, meristoBanner() + lines({"Done."}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("AGAIN.AUD"), audFileOf(RATE, samplesOf(pcm, 0)));
}

// ---------------------------------------------------------------------------
// WAVs written by the peers, through meristo and back through tolvane.

struct PeerWriter {
    // Names the test once the punctuation and spaces are removed, so labels must still differ
    // after that.
    const char* label;
    const char* program;  // looked up on PATH
    const char* package;
    // Has to make the program write IN.WAV in its working directory, with the rate given below.
    std::vector<std::string> arguments;  // they write IN.WAV
    std::uint32_t rate;
    bool listBeforeData;  // the file has a "LIST" chunk between "fmt " and "data"
    // The lowest signal-to-noise ratio accepted after encoding and decoding. The round trip loses
    // detail, so samples are not compared for equality, and the floor is set for each signal.
    double snrFloorDb;
};

// GoogleTest calls this to show the parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const PeerWriter& writer, std::ostream* out) { *out << writer.label; }

// libsndfile, called from Python, with a comment: it writes a LIST chunk of
// INFO strings between "fmt " and "data". Ends with 77 where there is no libsndfile.
const char* const LIBSNDFILE_WRITER =
    "import ctypes, ctypes.util, math, sys\n"
    "name = ctypes.util.find_library('sndfile')\n"
    "if not name: sys.exit(77)\n"
    "lib = ctypes.CDLL(name)\n"
    "class Info(ctypes.Structure):\n"
    "    _fields_ = [('frames', ctypes.c_int64), ('samplerate', ctypes.c_int),\n"
    "                ('channels', ctypes.c_int), ('format', ctypes.c_int),\n"
    "                ('sections', ctypes.c_int), ('seekable', ctypes.c_int)]\n"
    "lib.sf_open.restype = ctypes.c_void_p\n"
    "lib.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(Info)]\n"
    "lib.sf_set_string.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p]\n"
    "lib.sf_write_short.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_short),\n"
    "                               ctypes.c_int64]\n"
    "lib.sf_close.argtypes = [ctypes.c_void_p]\n"
    "info = Info(0, 16000, 1, 0x010002, 0, 0)  # WAV, PCM 16\n"
    "f = lib.sf_open(sys.argv[1].encode(), 0x20, ctypes.byref(info))  # SFM_WRITE\n"
    "lib.sf_set_string(f, 0x05, b'a peer wrote this')  # SF_STR_COMMENT\n"
    "n = 5001\n"
    "samples = [int(9000 * math.sin(2 * math.pi * (150 + 900 * i / n) * i / 16000))\n"
    "           for i in range(n)]\n"
    "lib.sf_write_short(f, (ctypes.c_short * n)(*samples), n)\n"
    "lib.sf_close(f)\n";

// Python's wave: a gliding tone under noise, an odd number of samples.
const char* const PYTHON_WAVE_WRITER =
    "import math, random, struct, sys, wave\n"
    "rng = random.Random(7)\n"
    "frames = b''.join(struct.pack('<h', int(8000 * math.sin(2 * math.pi * (100 + 2000 * i / 6401)"
    " * i / 8000) + rng.uniform(-500, 500))) for i in range(6401))\n"
    "with wave.open(sys.argv[1], 'wb') as w:\n"
    "    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000); w.writeframes(frames)\n";

class PeerWavThroughMeristo : public ::testing::TestWithParam<PeerWriter> {};

// Works in three stages: the peer writes IN.WAV, meristo turns it into IN.AUD, and tolvane turns
// that into BACK.WAV. The peer's file is checked first with readWav, so a failure shows whether
// the peer or our programs departed from what was expected.
TEST_P(PeerWavThroughMeristo, ConvertsAndRoundTrips) {
    const PeerWriter& writer = GetParam();
    FIND_PEER_OR_SKIP(program, writer.program, writer.package);
    TempDir dir;
    const ProgramRun written = runIn(dir.path(), program, writer.arguments);
    // Finding python3 on PATH does not prove that libsndfile is there; the script reports that
    // itself with status 77, which must be tested before the general check for 0.
    if (written.status == 77) GTEST_SKIP() << writer.label << ": the library is not installed";
    ASSERT_EQ(written.status, 0) << writer.label << " failed: " << written.output;

    const WavContent input = readWav(dir.read("IN.WAV"));
    ASSERT_EQ(input.formatTag, 1);
    ASSERT_EQ(input.channels, 1);
    ASSERT_EQ(input.bitsPerSample, 16);
    ASSERT_EQ(input.sampleRate, writer.rate);
    // front() needs at least one chunk. The rate check above ensures it, because the rate stays 0
    // until a "fmt " chunk has been read.
    ASSERT_EQ(input.chunkIds.front(), "fmt ");
    if (writer.listBeforeData) {
        // "fmt ", "LIST" and "data" make three. Without this check the case could pass while no
        // longer testing that meristo skips a chunk.
        ASSERT_GE(input.chunkIds.size(), 3u);
        ASSERT_EQ(input.chunkIds[1], "LIST");
    }
    const std::vector<std::int16_t> original = samplesOf(input.pcm, 0);
    ASSERT_GT(original.size(), 1000u);

    const ProgramRun encode = runIn(dir.path(), MERISTO, {"IN"});
    EXPECT_EQ(encode.output, meristoBanner() + lines({"Done."}));
    ASSERT_EQ(encode.status, 0);
    const Bytes aud = dir.read("IN.AUD");
    ASSERT_GE(aud.size(), 12u);
    // An odd count is rounded up, since an AUD holds two samples in each encoded byte: 5001
    // samples from the libsndfile writer become 5002.
    const std::size_t evenSamples = original.size() + original.size() % 2;
    EXPECT_EQ(aud::load16(aud.data()), writer.rate);
    // The AUD header is 12 bytes: the rate at 0, the size of all that follows the header at 2, and
    // the decoded size in bytes at 6. For 5002 samples the last is 10004.
    EXPECT_EQ(aud::load32(aud.data() + 2), aud.size() - 12);
    EXPECT_EQ(aud::load32(aud.data() + 6), 2 * evenSamples);
    // The cast loses nothing for the rates in the table, the highest being 44100.
    EXPECT_EQ(aud, audFileOf(static_cast<std::uint16_t>(writer.rate), original));

    // The second name keeps the decoded file from taking the place of the peer's IN.WAV.
    const ProgramRun decode = runIn(dir.path(), TOLVANE, {"IN.AUD", "BACK"});
    EXPECT_EQ(decode.output, tolvaneBanner() + lines({"Done."}));
    ASSERT_EQ(decode.status, 0);
    const WavContent back = readWav(dir.read("BACK.WAV"));
    EXPECT_EQ(back.sampleRate, writer.rate);
    const std::vector<std::int16_t> decoded = samplesOf(back.pcm, 0);
    ASSERT_EQ(decoded.size(), evenSamples);
    const double snr = snrDb(original, decoded);
    // Puts the measured ratio in the test report even when the test passes, so a slow loss of
    // quality can be seen before the floor is reached.
    RecordProperty("snr_db", std::to_string(snr));
    EXPECT_GE(snr, writer.snrFloorDb) << writer.label;
}

INSTANTIATE_TEST_SUITE_P(
    Peers, PeerWavThroughMeristo,
    ::testing::Values(PeerWriter{"sox",
                                 "sox",
                                 "sox",
                                 {"-n", "-r", "22050", "-c", "1", "-b", "16", "-e",
                                  "signed-integer", "IN.WAV", "synth", "0.3", "sine", "200-3000"},
                                 22050,
                                 false,
                                 25.0},
                      // Debian 12's sox writes no LIST chunk for a WAV comment; the file must
                      // still convert, and the libsndfile case below covers the LIST chunk.
                      PeerWriter{"sox with a comment",
                                 "sox",
                                 "sox",
                                 {"-n", "-r", "44100", "-c", "1", "-b", "16", "-e",
                                  "signed-integer", "--comment", "x", "IN.WAV", "synth", "0.2",
                                  "sine", "440", "vol", "0.5"},
                                 44100,
                                 false,
                                 25.0},
                      PeerWriter{"libsndfile with a comment",
                                 "python3",
                                 "python3",
                                 {"-c", LIBSNDFILE_WRITER, "IN.WAV"},
                                 16000,
                                 true,
                                 22.0},
                      PeerWriter{"Python wave",
                                 "python3",
                                 "python3",
                                 {"-c", PYTHON_WAVE_WRITER, "IN.WAV"},
                                 8000,
                                 false,
                                 15.0},
                      PeerWriter{"espeak-ng -w",
                                 "espeak-ng",
                                 "espeak-ng",
                                 {"-w", "IN.WAV", "converting sound files is fun"},
                                 22050,
                                 false,
                                 15.0}),
    [](const ::testing::TestParamInfo<PeerWriter>& param) {
        // GoogleTest allows only letters, digits and underscores in these names, so "espeak-ng -w"
        // becomes "espeakngw". The cast is needed because isalnum is undefined for negative char
        // values.
        std::string name;
        for (const char* c = param.param.label; *c != '\0'; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

// What meristo refuses, in files a peer wrote: each with its message.
struct RefusedFormat {
    const char* label;
    // Placed after -n, sox's empty input, and before the file name, because sox applies format
    // options to the file that follows them.
    std::vector<std::string> soxFormat;  // sox output options before IN.WAV
    const char* message;
};

void PrintTo(const RefusedFormat& format, std::ostream* out) { *out << format.label; }

class SoxWavRefusedByMeristo : public ::testing::TestWithParam<RefusedFormat> {};

// The refusal must come before any output is opened: besides the message between two blank lines
// and status 1, no IN.AUD may be left behind.
TEST_P(SoxWavRefusedByMeristo, SaysWhy) {
    FIND_PEER_OR_SKIP(sox, "sox", "sox");
    TempDir dir;
    std::vector<std::string> arguments{"-n"};
    arguments.insert(arguments.end(), GetParam().soxFormat.begin(), GetParam().soxFormat.end());
    for (const char* word : {"IN.WAV", "synth", "0.1", "sine", "440"}) arguments.emplace_back(word);
    // Fatal, so that a sox failure is not mistaken for a refusal by meristo.
    ASSERT_EQ(runIn(dir.path(), sox, arguments).status, 0);
    const ProgramRun run = runIn(dir.path(), MERISTO, {"IN"});
    EXPECT_EQ(run.output, meristoBanner() + lines({"", GetParam().message, ""}));
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(dir.exists("IN.AUD"));
}

// The first, second and last rows break one rule each. The float row is also 32-bit, so its
// message shows that the format tag is checked before the sample size.
INSTANTIATE_TEST_SUITE_P(
    Peers, SoxWavRefusedByMeristo,
    ::testing::Values(RefusedFormat{"stereo",
                                    {"-r", "22050", "-c", "2", "-b", "16", "-e", "signed-integer"},
                                    "Error : Only mono wave files supported !"},
                      RefusedFormat{"8-bit",
                                    {"-r", "22050", "-c", "1", "-b", "8", "-e", "unsigned-integer"},
                                    "Error : Only 16-bit wave files supported !"},
                      RefusedFormat{"float",
                                    {"-r", "22050", "-c", "1", "-b", "32", "-e", "floating-point"},
                                    "Error : Only PCM wave files supported !"},
                      RefusedFormat{"96 kHz",
                                    {"-r", "96000", "-c", "1", "-b", "16", "-e", "signed-integer"},
                                    "Error : Only sample rates up to 65535 Hz supported !"}),
    [](const ::testing::TestParamInfo<RefusedFormat>& param) {
        std::string name;
        for (const char* c = param.param.label; *c != '\0'; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        // The prefix names the peer in the test list: "96 kHz" becomes "sox96kHz".
        return "sox" + name;
    });

}  // namespace
