// Every way a tolvane run can stop early, each checked for its console, its
// exit status, the input's bytes (never changed) and what the output holds:
// nothing when the run stops before creating it, otherwise the WAV header
// written from the AUD header followed by the PCM of every earlier chunk.

#include <gtest/gtest.h>

#include <optional>

#include "audformat/adpcm_decode.hpp"
#include "support/cli.hpp"

namespace {

using namespace testing_support;

constexpr std::uint16_t RATE = 11025;

// A first chunk that decodes without a warning, before the one that fails.
const AudChunk GOOD_CHUNK{16, 64, patternCodes(16, 7)};

Bytes wavHeader(std::uint32_t pcmBytes) {
    ByteWriter w;
    w.text("RIFF").u32(pcmBytes + 36).text("WAVE").text("fmt ").u32(16).u16(1).u16(1);
    w.u32(RATE).u32(2u * RATE).u16(2).u16(16).text("data").u32(pcmBytes);
    return w.bytes;
}

// What the output holds once GOOD_CHUNK is written: the header from the AUD
// header's outSize, then the chunk's 32 samples.
Bytes afterGoodChunk(std::uint32_t declaredOutSize) {
    aud::AdpcmState state;
    std::int16_t samples[32];
    aud::decodeChunk(GOOD_CHUNK.codes.data(), GOOD_CHUNK.compSize, state, samples);
    ByteWriter w;
    w.raw(wavHeader(declaredOutSize));
    for (std::int16_t s : samples) w.u16(static_cast<std::uint16_t>(s));
    return w.bytes;
}

Bytes withLength(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// An AUD file whose header is made consistent with the given chunk bytes.
Bytes audWithBody(const Bytes& body, std::uint32_t outSize) {
    ByteWriter w;
    w.u16(RATE).u32(static_cast<std::uint32_t>(body.size())).u32(outSize).u8(2).u8(99).raw(body);
    return w.bytes;
}

Bytes chunkHeader(std::uint16_t compSize, std::uint16_t outSize, std::uint32_t id = 0xDEAF) {
    return ByteWriter{}.u16(compSize).u16(outSize).u32(id).bytes;
}

Bytes goodChunkThen(const Bytes& rest) {
    ByteWriter w;
    w.raw(chunkHeader(GOOD_CHUNK.compSize, GOOD_CHUNK.outSize)).raw(GOOD_CHUNK.codes).raw(rest);
    return w.bytes;
}

struct FaultCase {
    const char* what;
    Bytes input;  // written as SND.AUD
    std::vector<std::string> args;
    std::vector<std::string> ending;  // console lines after the banner
    int status;
    std::optional<Bytes> output;  // OUT.WAV afterwards, none when it must not exist
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

std::vector<std::string> fatalLines(const std::string& message) { return {"", message, ""}; }

std::vector<FaultCase> faultCases() {
    const std::vector<std::string> args{"SND.AUD", "OUT.WAV"};
    const Bytes valid = audFile(RATE, {GOOD_CHUNK});
    return {
        {"noArgument",
         {},
         {},
         {"Usage : TOLVANE fname[.AUD] [outname[.WAV]]", ""},
         1,
         std::nullopt},
        {"inputMissing",
         {},
         {"NONE.AUD", "OUT.WAV"},
         fatalLines("Error opening file : NONE.AUD"),
         1,
         std::nullopt},
        {"elevenBytes", withLength(valid, 11), args, fatalLines("Not an AUD file : SND.AUD"), 1,
         std::nullopt},
        {"oneByteTooLong", withLength(valid, valid.size() + 1), args,
         fatalLines("Wrong file size : SND.AUD"), 1, std::nullopt},
        {"flagsOne", audFile(RATE, {GOOD_CHUNK}, -1, 1, 99), args,
         fatalLines("Not a valid AUD file : SND.AUD"), 1, std::nullopt},
        {"oldType", audFile(RATE, {GOOD_CHUNK}, -1, 2, 1), args,
         fatalLines("Unsupported AUD file !"), 1, std::nullopt},
        {"noChunk", audWithBody(Bytes(7, 0), 0), args, fatalLines("Empty AUD !"), 1, std::nullopt},
        {"outputDirectoryMissing",
         valid,
         {"SND.AUD", "nodir/OUT.WAV"},
         fatalLines("Error writing output file : nodir/OUT.WAV"),
         1,
         std::nullopt},
        {"wrongChunkId",
         audWithBody(
             goodChunkThen(ByteWriter{}.raw(chunkHeader(4, 16, 0x0100DEAF)).fill(4, 1).bytes), 80),
         args, fatalLines("Wrong chunk ID in : SND.AUD"), 1, afterGoodChunk(80)},
        {"chunkTooLarge",
         audWithBody(goodChunkThen(ByteWriter{}.raw(chunkHeader(4, 65521)).fill(4, 1).bytes), 77),
         args, fatalLines("Chunk too large in : SND.AUD"), 1, afterGoodChunk(77)},
        {"chunkHeaderPastEnd",
         audWithBody(goodChunkThen(Bytes{0x04, 0x00, 0x10, 0x00}), 80),
         args,
         {"Runtime error 100 at 0001:0001."},
         100,
         afterGoodChunk(80)},
        {"codesPastEnd",
         audWithBody(goodChunkThen(ByteWriter{}.raw(chunkHeader(40, 160)).fill(39, 5).bytes), 224),
         args,
         {"Runtime error 100 at 0001:0001."},
         100,
         afterGoodChunk(224)},
    };
}

class TolvaneFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(TolvaneFault, EndsAsDefinedLeavingInputAndOutputAsStated) {
    const FaultCase& c = GetParam();
    TempDir dir;
    if (!c.input.empty()) dir.write("SND.AUD", c.input);
    const ProgramRun run = runIn(dir.path(), TOLVANE, c.args);
    EXPECT_EQ(run.output, tolvaneBanner() + lines(c.ending));
    EXPECT_EQ(run.status, c.status);
    if (!c.input.empty()) {
        EXPECT_EQ(dir.read("SND.AUD"), c.input);
    }
    if (c.output) {
        ASSERT_TRUE(dir.exists("OUT.WAV"));
        EXPECT_EQ(dir.read("OUT.WAV"), *c.output);
    } else {
        EXPECT_FALSE(dir.exists("OUT.WAV"));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEarlyEnd, TolvaneFault, ::testing::ValuesIn(faultCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

}  // namespace
