#include <gtest/gtest.h>

#include "audformat/adpcm_decode.hpp"
#include "support/cli.hpp"

namespace {

using namespace testing_support;

// The WAV bytes the given chunks decode to, through one running state.
Bytes expectedWav(std::uint16_t rate, const std::vector<AudChunk>& chunks) {
    const Bytes aud = audFile(rate, chunks);
    ByteWriter pcm;
    aud::AdpcmState state;
    std::size_t at = 12;
    for (const AudChunk& c : chunks) {
        const std::uint8_t* codes = aud.data() + at + 8;
        std::vector<std::int16_t> samples(2u * c.compSize + c.outSize);
        aud::decodeChunk(codes, c.compSize, state, samples.data());
        for (std::size_t i = 2 * c.compSize; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(state.predictor);
        for (std::size_t b = 0; b < c.outSize; ++b) {
            const auto s = static_cast<std::uint16_t>(samples[b / 2]);
            pcm.u8(static_cast<std::uint8_t>(b % 2 == 0 ? s : s >> 8));
        }
        at += 8 + c.compSize;
    }
    ByteWriter wav;
    const auto size = static_cast<std::uint32_t>(pcm.bytes.size());
    wav.text("RIFF").u32(size + 36).text("WAVE").text("fmt ").u32(16).u16(1).u16(1);
    wav.u32(rate).u32(2u * rate).u16(2).u16(16).text("data").u32(size).raw(pcm.bytes);
    return wav.bytes;
}

TEST(TolvaneCli, DecodesWellFormedFile) {
    TempDir dir;
    const std::vector<AudChunk> chunks{{512, 2048, {}}, {100, 400, {}}};
    dir.write("SPEECH.AUD", audFile(22050, chunks));
    const ProgramRun run = runIn(dir.path(), TOLVANE, {"SPEECH"});
    EXPECT_EQ(run.output, tolvaneBanner() + lines({"Done."}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("SPEECH.WAV"), expectedWav(22050, chunks));
}

TEST(TolvaneCli, NoArgumentPrintsUsage) {
    TempDir dir;
    const ProgramRun run = runIn(dir.path(), TOLVANE, {});
    EXPECT_EQ(run.output,
              tolvaneBanner() + lines({"Usage : TOLVANE fname[.AUD] [outname[.WAV]]", ""}));
    EXPECT_EQ(run.status, 1);
}

}  // namespace
