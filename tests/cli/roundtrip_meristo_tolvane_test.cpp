#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "audformat/byte_order.hpp"
#include "support/cli.hpp"
#include "support/signals.hpp"

namespace {

using namespace testing_support;

struct RoundTripCase {
    const char* what;
    std::uint32_t sampleRate;
    Samples samples;
    double floorDb;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.what; }

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// meristo then tolvane gives back the sound at its rate and length, close to the input.
TEST_P(RoundTrip, GivesBackTheSoundAboveTheFloor) {
    const RoundTripCase& c = GetParam();
    TempDir dir;
    dir.write("IN.WAV", wavFile(c.sampleRate, c.samples));
    ASSERT_EQ(runIn(dir.path(), MERISTO, {"IN.WAV", "CODED"}).status, 0);
    ASSERT_EQ(runIn(dir.path(), TOLVANE, {"CODED.AUD", "BACK"}).status, 0);

    const Bytes back = dir.read("BACK.WAV");
    ASSERT_GE(back.size(), 44u);
    const std::size_t evenCount = c.samples.size() + c.samples.size() % 2;
    const Samples decoded = samplesOf(back, 44);
    EXPECT_EQ(decoded.size(), evenCount);
    EXPECT_EQ(aud::load32(back.data() + 24), c.sampleRate);
    EXPECT_EQ(aud::load32(back.data() + 40), 2 * evenCount);
    const double snr = snrDb(c.samples, decoded);
    RecordProperty("snr_db", std::to_string(snr));
    EXPECT_GE(snr, c.floorDb);
}

// Floors 3 dB below the figures measured (27.4, 21.6, 26.1 and 20.4 dB): IMA
// ADPCM at 4 bits keeps a sound some 20 to 30 dB above its coding noise, the
// less the more of it lies near the top of the band.
INSTANTIATE_TEST_SUITE_P(
    Meristo, RoundTrip,
    ::testing::Values(
        RoundTripCase{"sweep22050", 22050, sweep(22050, 3.0, 50, 5000, 0.7), 24},
        RoundTripCase{"sweep8000", 8000, sweep(8000, 2.0, 100, 3500, 0.5), 18},
        RoundTripCase{"speechLikeNoise22050", 22050, speechLikeNoise(22050, 4.0, 7), 23},
        RoundTripCase{"speechLikeNoise11025Odd", 11025, speechLikeNoise(11025, 3.0001, 11), 17}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

}  // namespace
