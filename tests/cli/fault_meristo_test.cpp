// Every way a meristo run can stop early, each checked for its console, its
// exit status, the input's bytes (never changed) and what the output holds:
// nothing when the run stops in the RIFF walk, otherwise the provisional AUD
// header with zero sizes followed by every complete chunk written before.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "audformat/adpcm_encode.hpp"
#include "support/cli.hpp"

namespace {

using namespace testing_support;

// Builds broken WAV inputs byte by byte and pairs each with the ending it must cause. The helpers
// write the sizes they are given unchecked, so a case can state a false length. faultCases gathers
// the inputs into a table of FaultCase, and the one parameterised test runs meristo on each entry
// in a fresh directory and compares every result. Expected output bytes come from calling the
// encoder directly, so the dataCutShort case relies on aud::encodeBlock.
constexpr std::uint16_t RATE = 16000;

// Only the declared size varies; the body is 16 bytes whatever size says. The byte rate and block
// align stay those of 16-bit mono, even for the stereo and 8-bit cases.
Bytes fmtChunk(std::uint32_t size, std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
               std::uint16_t bits) {
    ByteWriter w;
    w.text("fmt ").u32(size).u16(tag).u16(channels).u32(rate).u32(2 * rate).u16(2).u16(bits);
    return w.bytes;
}

// Takes 24 bytes, so right after the 12-byte RIFF header it ends at offset 36, where the next
// chunk starts.
const Bytes FMT = fmtChunk(16, 1, 1, RATE, 16);

// "RIFF", a size, "WAVE", then the chunks as given.
Bytes riff(std::initializer_list<Bytes> chunks) {
    ByteWriter body;
    for (const Bytes& c : chunks) body.raw(c);
    ByteWriter w;
    // The 4 counts "WAVE": FMT and a 4-byte data chunk give 4 + 24 + 12 = 40.
    w.text("RIFF").u32(static_cast<std::uint32_t>(4 + body.bytes.size())).text("WAVE");
    return w.raw(body.bytes).bytes;
}

// size is written as given, whatever the length of body, and no pad byte is added after an odd
// one.
Bytes chunk(std::string_view id, std::uint32_t size, const Bytes& body) {
    return ByteWriter{}.text(id).u32(size).raw(body).bytes;
}

// Cuts the tail or extends with zeros; the copy taken by value leaves the caller's bytes alone.
Bytes withLength(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

Bytes withByte(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

// A sine with a period of about 126 samples, whose peak of 9000 stays well inside 16 bits.
std::vector<std::int16_t> tone(std::size_t count) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>(9000.0 * std::sin(0.05 * static_cast<double>(i)));
    return samples;
}

// The provisional header, then the first block of samples as one full chunk.
Bytes provisionalHeaderAndFirstBlock(const std::vector<std::int16_t>& samples) {
    std::uint8_t codes[512];
    aud::AdpcmState state;
    // Reads 1024 samples, so the caller must pass at least that many. At two samples a byte they
    // fill the 512 codes, and they stand for 2048 bytes of PCM.
    aud::encodeBlock(samples.data(), 1024, state, codes);
    ByteWriter w;
    w.u16(RATE).u32(0).u32(0).u8(2).u8(99);
    w.u16(512).u16(2048).u32(0xDEAF).raw(Bytes(codes, codes + 512));
    return w.bytes;
}

struct FaultCase {
    // Also becomes the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* what;
    // Empty means that no input file is written at all.
    Bytes input;  // written as SND.WAV
    std::vector<std::string> args;
    std::vector<std::string> ending;  // console lines after the banner
    int status;
    std::optional<Bytes> output;  // OUT.AUD afterwards, none when it must not exist
};

// Makes a failing test print the case's name instead of a dump of its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

std::vector<std::string> fatalLines(const std::string& message) { return {"", message, ""}; }

std::vector<FaultCase> faultCases() {
    const std::vector<std::string> args{"SND.WAV", "OUT.AUD"};
    const Bytes valid = wavFile(RATE, tone(100));
    const Bytes data = chunk("data", 4, Bytes(4, 0));
    const auto fatalCase = [&](const char* what, Bytes input, const std::string& message) {
        return FaultCase{what, std::move(input), args, fatalLines(message), 1, std::nullopt};
    };
    const auto shortReadCase = [&](const char* what, Bytes input) {
        return FaultCase{what, std::move(input), args, {"Runtime error 100 at 0001:0001."},
                         100,  std::nullopt};
    };
    // A chunk whose size, added to its position in 32 bits, would wrap back
    // before or onto itself; a "data" chunk after it is never reached.
    const auto wrapping = [&](const char* what, std::uint32_t size) {
        // The junk body starts at 12 + 24 + 8 = 44. Adding 0xFFFFFFF8 in 32 bits gives 36, the
        // junk header itself; 0xFFFFFFE0 gives 12, the fmt chunk again.
        return fatalCase(
            what, riff({FMT, chunk("junk", size, Bytes(8, 0)), chunk("data", 4, Bytes(4, 1))}),
            "Error : No data in wave file !");
    };
    const std::vector<std::int16_t> samples = tone(1024 + 10);
    Bytes cutShort = wavFile(RATE, samples);
    // The header still announces 1034 samples, but the last 10 now have only 10 of their 20 bytes.
    // The first block of 1024 stays whole, so it is the one chunk expected in the output.
    cutShort.resize(cutShort.size() - 10);

    // The lengths 41 and 42 mark a boundary: the shorter file is refused as not a WAV, while 42
    // and 43 bytes end in a short read inside the data chunk's header, which runs from 36 to 44.
    return {
        {"noArgument",
         {},
         {},
         {"Usage : MERISTO fname[.WAV] [outname[.AUD]]", ""},
         1,
         std::nullopt},
        {"inputMissing",
         {},
         {"NONE.WAV", "OUT.AUD"},
         fatalLines("Error opening file : NONE.WAV"),
         1,
         std::nullopt},
        fatalCase("fortyOneBytes", withLength(valid, 41), "Not a WAV file : SND.WAV"),
        fatalCase("notRiff", withByte(valid, 3, 'X'), "Not a WAV file : SND.WAV"),
        fatalCase("notWave", withByte(valid, 11, 'X'), "Not a RIFF WAVE file : SND.WAV"),
        fatalCase("formatNotFirst", riff({chunk("LIST", 4, Bytes(4, 0)), FMT}),
                  "Error in WAV file : missing format chunk !"),
        fatalCase("floatFormat", riff({fmtChunk(16, 3, 1, RATE, 16), data}),
                  "Error : Only PCM wave files supported !"),
        fatalCase("stereo", riff({fmtChunk(16, 1, 2, RATE, 16), data}),
                  "Error : Only mono wave files supported !"),
        fatalCase("eightBit", riff({fmtChunk(16, 1, 1, RATE, 8), data}),
                  "Error : Only 16-bit wave files supported !"),
        fatalCase("rate96000", riff({fmtChunk(16, 1, 1, 96000, 16), data}),
                  "Error : Only sample rates up to 65535 Hz supported !"),
        fatalCase("noDataChunk", riff({FMT, chunk("fact", 4, Bytes(4, 0))}),
                  "Error : No data in wave file !"),
        wrapping("sizeWrapsOntoItself", 0xFFFFFFF8),
        wrapping("oddSizeWrapsWithPad", 0xFFFFFFFF),
        wrapping("sizeWrapsBackwards", 0xFFFFFFE0),
        wrapping("sizeOfHalfTheRange", 0x80000000),
        fatalCase("multipleBlocks", riff({FMT, chunk("wavl", 4, Bytes(4, 0))}),
                  "Error : multiple blocks in wave file not supported !"),
        shortReadCase("fortyTwoBytes", withLength(wavFile(RATE, {}), 42)),
        shortReadCase("fortyThreeBytes", withLength(wavFile(RATE, {}), 43)),
        shortReadCase("chunkHeaderAfterSkippedChunk",
                      riff({FMT, chunk("fact", 4, Bytes(4, 0)), Bytes(7, 0)})),
        shortReadCase("formatSizePastEnd", riff({fmtChunk(0xFFFFFFF0, 1, 1, RATE, 16), data})),
        {"outputDirectoryMissing",
         valid,
         {"SND.WAV", "nodir/OUT.AUD"},
         fatalLines("Error writing output file : nodir/OUT.AUD"),
         1,
         std::nullopt},
        {"dataCutShort", cutShort, args, fatalLines("Error: Unexpected end of file !"), 1,
         provisionalHeaderAndFirstBlock(samples)},
    };
}

class MeristoFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(MeristoFault, EndsAsDefinedLeavingInputAndOutputAsStated) {
    const FaultCase& c = GetParam();
    TempDir dir;
    if (!c.input.empty()) dir.write("SND.WAV", c.input);
    const ProgramRun run = runIn(dir.path(), MERISTO, c.args);
    EXPECT_EQ(run.output, meristoBanner() + lines(c.ending));
    EXPECT_EQ(run.status, c.status);
    if (!c.input.empty()) {
        EXPECT_EQ(dir.read("SND.WAV"), c.input);
    }
    if (c.output) {
        // Stops here if the file is missing, before the read below.
        ASSERT_TRUE(dir.exists("OUT.AUD"));
        EXPECT_EQ(dir.read("OUT.AUD"), *c.output);
    } else {
        EXPECT_FALSE(dir.exists("OUT.AUD"));
    }
}

// The lambda turns each case's what into the last part of its test name.
INSTANTIATE_TEST_SUITE_P(EveryEarlyEnd, MeristoFault, ::testing::ValuesIn(faultCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

}  // namespace
