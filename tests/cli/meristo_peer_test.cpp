/*
 * Runs meristo on WAV files that other programs made and checks the AUD it writes. An outside
 * tool, or tolvane decoding an AUD, puts a WAV in a temporary directory; meristo then converts it.
 * The result must match, byte for byte, the AUD that audFileOf builds from the same samples, with
 * only the banner and "Done." on the console and exit status 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/cli.hpp"
#include "support/meristo_fixtures.hpp"

namespace {

using namespace testing_support;

// A WAV writer that knows nothing of AUD, run on raw 16-bit little-endian
// samples in IN.RAW to make PEER.WAV at 16000 Hz.
struct PeerCase {
    const char* what;
    const char* tool;
    const char* command;
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.what; }

class PeerWav : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerWav, IsAcceptedByMeristo) {
    const PeerCase& c = GetParam();
    if (!toolAvailable(c.tool)) GTEST_SKIP() << c.tool << " is not installed; no " << c.what;
    const Samples samples = speechLikeNoise(16000, 0.5, 3);
    TempDir dir;
    dir.write("IN.RAW", pcmOf(samples));
    // Fatal, because without PEER.WAV the checks below would say nothing about meristo.
    ASSERT_EQ(runShell(dir.path(), c.command), 0) << c.command;

    // The bare name makes meristo read PEER.WAV and write PEER.AUD.
    const ProgramRun run = runIn(dir.path(), MERISTO, {"PEER"});
    EXPECT_EQ(run.output, meristoBanner() + lines({"Done."}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("PEER.AUD"), audFileOf(16000, samples));
}

INSTANTIATE_TEST_SUITE_P(
    Meristo, PeerWav,
    ::testing::Values(
        PeerCase{"pythonWave", "python3",
                 "python3 -c \"import wave; w = wave.open('PEER.WAV', 'wb'); "
                 "w.setnchannels(1); w.setsampwidth(2); w.setframerate(16000); "
                 "w.writeframes(open('IN.RAW', 'rb').read()); w.close()\""},
        PeerCase{"sox", "sox",
                 "sox -t raw -r 16000 -e signed-integer -b 16 -c 1 -L IN.RAW -t wav PEER.WAV"}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

// What tolvane writes, meristo takes back: the AUD of the decoded samples.
TEST(MeristoPeers, AcceptsTheWavTolvaneWrites) {
    const Samples samples = sweep(11025, 0.4, 200, 4000, 0.6);
    TempDir dir;
    dir.write("IN.WAV", wavFile(11025, samples));
    ASSERT_EQ(runIn(dir.path(), MERISTO, {"IN.WAV", "FIRST"}).status, 0);
    ASSERT_EQ(runIn(dir.path(), TOLVANE, {"FIRST.AUD", "BACK"}).status, 0);

    const ProgramRun run = runIn(dir.path(), MERISTO, {"BACK.WAV", "SECOND"});
    EXPECT_EQ(run.output, meristoBanner() + lines({"Done."}));
    EXPECT_EQ(run.status, 0);
    // The expected AUD is built from BACK.WAV past its 44-byte header, not from the sweep, because
    // the first encoding already changed the samples.
    EXPECT_EQ(dir.read("SECOND.AUD"), audFileOf(11025, samplesOf(dir.read("BACK.WAV"), 44)));
}

}  // namespace
