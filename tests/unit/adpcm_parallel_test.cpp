// The parallel encoder and decoder against the serial encodeBlock and
// decodeChunk: same bytes, same samples, same states, on inputs chosen to
// defeat the speculation (the encoder's guessed start states, the decoder's
// unclamped pieces), with segments small enough that short runs cross many
// segment boundaries at every offset within a block.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "audformat/adpcm_decode.hpp"
#include "audformat/adpcm_encode.hpp"
#include "audformat/adpcm_parallel.hpp"
#include "support/signals.hpp"

namespace {

using aud::AdpcmState;
using testing_support::longSweep;
using testing_support::Samples;
using testing_support::squareAtClamps;
using testing_support::whiteNoise;

// Signals of this file only (the others are the fixture kit's), each fully
// determined by its length.
Samples silence(std::size_t n) { return Samples(n, 0); }

// Noise through a low-pass under a syllable-rate envelope, with pauses.
Samples speechLike(std::size_t n) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Samples s(n);
    double low = 0;
    for (std::size_t i = 0; i < n; ++i) {
        low += 0.3 * (uniform(random) - low);
        const double t = static_cast<double>(i) / 22050.0;
        const double envelope = (0.5 - 0.5 * std::cos(2 * 3.14159265 * 4.3 * t)) *
                                (std::fmod(t, 0.9) < 0.7 ? 1.0 : 0.02);
        s[i] = static_cast<std::int16_t>(std::lround(60000.0 * envelope * low));
    }
    return s;
}

struct Signal {
    const char* name;
    Samples (*make)(std::size_t);
};
Samples fullScaleNoise(std::size_t n) { return whiteNoise(n); }

const Signal SIGNALS[] = {{"white noise", fullScaleNoise}, {"square at the clamps", squareAtClamps},
                          {"silence", silence},            {"long sweep", longSweep},
                          {"speech-like", speechLike}};

struct Encoded {
    std::vector<std::uint8_t> codes;
    std::vector<AdpcmState> blockStates;
    AdpcmState end;
};

Encoded serialEncode(const Samples& samples, std::size_t blockSize, AdpcmState start) {
    Encoded e{std::vector<std::uint8_t>((samples.size() + 1) / 2), {}, start};
    for (std::size_t p = 0; p < samples.size(); p += blockSize) {
        const std::size_t count = std::min(blockSize, samples.size() - p);
        aud::encodeBlock(samples.data() + p, count, e.end, e.codes.data() + p / 2);
        e.blockStates.push_back(e.end);
    }
    return e;
}

void expectParallelEncodeMatches(aud::ParallelEncoder& encoder, const Samples& samples,
                                 std::size_t blockSize, AdpcmState start, const std::string& what) {
    const Encoded expected = serialEncode(samples, blockSize, start);
    Encoded got{std::vector<std::uint8_t>(expected.codes.size(), 0xA5),
                std::vector<AdpcmState>(expected.blockStates.size(), AdpcmState{-1, -1}), start};
    encoder.encode(samples.data(), samples.size(), got.end, got.codes.data(), got.blockStates.data());
    ASSERT_EQ(got.codes, expected.codes) << what;
    ASSERT_EQ(got.blockStates, expected.blockStates) << what;
    ASSERT_EQ(got.end, expected.end) << what;
}

// Segment lengths that are not multiples of the block, so that the segment
// boundaries fall at every even offset within a block.
TEST(ParallelEncode, EqualsSerialOnHardSignalsWithSmallSegments) {
    struct Case {
        std::size_t blockSize;
        std::size_t segmentSamples;
        unsigned threads;
    };
    const Case cases[] = {{16, 34, 3}, {16, 2, 4}, {2, 6, 2},     {30, 70, 5},
                          {1024, 1000, 4}, {1024, 4098, 8}, {1024, 0, 4}};
    for (const Case& c : cases) {
        auto encoder = aud::ParallelEncoder::create(20000, c.blockSize, {c.threads, c.segmentSamples});
        ASSERT_NE(encoder, nullptr);
        for (const Signal& signal : SIGNALS) {
            for (const std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{3001}, std::size_t{20000}}) {
                // Segments of a few samples on white noise repair one segment a round.
                if (c.segmentSamples != 0 && c.segmentSamples < 16 && n > 3001) continue;
                for (const AdpcmState start : {AdpcmState{}, AdpcmState{88, 32767}, AdpcmState{40, -32768}}) {
                    expectParallelEncodeMatches(
                        *encoder, signal.make(n), c.blockSize, start,
                        std::string(signal.name) + " n " + std::to_string(n) + " block " +
                            std::to_string(c.blockSize) + " segment " + std::to_string(c.segmentSamples) +
                            " from " + std::to_string(start.stepIndex) + "/" +
                            std::to_string(start.predictor));
                }
            }
        }
    }
}

// A coder is made once and fed window after window, the state carried on,
// with windows that are not whole numbers of segments; the block states are
// left to the coder.
TEST(ParallelEncode, OneCoderOverSuccessiveWindowsEqualsOneSerialRun) {
    const Samples all = [] {
        Samples s = speechLike(30000);
        for (const Samples& part : {whiteNoise(9000), silence(5000), squareAtClamps(6000)})
            s.insert(s.end(), part.begin(), part.end());
        return s;
    }();
    const std::size_t block = 1024;
    auto encoder = aud::ParallelEncoder::create(8192, block, {4, 1002});
    ASSERT_NE(encoder, nullptr);
    std::vector<std::uint8_t> codes(all.size() / 2);
    AdpcmState state;
    for (std::size_t p = 0, window = 8192; p < all.size(); p += window) {
        window = p % 3 == 0 ? 8192 : 3072;
        const std::size_t count = std::min(window, all.size() - p);
        encoder->encode(all.data() + p, count, state, codes.data() + p / 2);
    }
    const Encoded expected = serialEncode(all, block, {});
    EXPECT_EQ(codes, expected.codes);
    EXPECT_EQ(state, expected.end);
}

TEST(ParallelEncode, CreateRefusesWhatItCannotDo) {
    EXPECT_EQ(aud::ParallelEncoder::create(1000, 1023), nullptr);    // an odd block
    EXPECT_EQ(aud::ParallelEncoder::create(1000, 0), nullptr);
    EXPECT_EQ(aud::ParallelEncoder::create(1000, 1024, {4, 33}), nullptr);  // an odd segment
    EXPECT_EQ(aud::ParallelEncoder::create(1000, 1024, {1, 0}), nullptr);   // one thread gains nothing
    EXPECT_EQ(aud::ParallelDecoder::create(1000, {1, 0, 0}), nullptr);
}

std::vector<std::uint8_t> randomBytes(std::size_t n, std::uint32_t seed, int floor) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byteOf(0, 255);
    std::vector<std::uint8_t> codes(n);
    for (auto& c : codes) c = static_cast<std::uint8_t>(byteOf(random) | floor);
    return codes;
}

std::vector<std::uint8_t> codesOf(const Samples& samples) {
    return serialEncode(samples, 1024, {}).codes;
}

// Random bytes clamp everywhere; bytes whose codes are all large push the
// index to 88 and the predictor into the rails; the codes of real signals
// clamp rarely, so most pieces take the unclamped path.
TEST(ParallelDecode, EqualsSerialInBothOutputForms) {
    struct Stream {
        std::string name;
        std::vector<std::uint8_t> codes;
    };
    std::vector<Stream> streams{{"random bytes", randomBytes(9001, 1, 0)},
                                {"large codes", randomBytes(6000, 2, 0x66)},
                                {"zero bytes", std::vector<std::uint8_t>(3000, 0)}};
    for (const Signal& signal : SIGNALS) streams.push_back({signal.name, codesOf(signal.make(16001))});

    struct Case {
        std::size_t segmentBytes;
        std::size_t pieceBytes;
        unsigned threads;
    };
    const Case cases[] = {{1, 1, 3}, {5, 1, 4}, {7, 3, 2}, {100, 9, 5}, {1000, 256, 4}, {0, 0, 8}, {0, 5, 4}};
    std::mt19937 random(3);
    for (const Case& c : cases) {
        auto decoder = aud::ParallelDecoder::create(9001, {c.threads, c.segmentBytes, c.pieceBytes});
        ASSERT_NE(decoder, nullptr);
        for (const Stream& stream : streams) {
            for (const AdpcmState start : {AdpcmState{}, AdpcmState{88, 32767}, AdpcmState{88, -32768},
                                           AdpcmState{static_cast<std::int16_t>(random() % 89),
                                                      static_cast<std::int32_t>(random() % 65536) - 32768}}) {
                const std::string what = stream.name + " segment " + std::to_string(c.segmentBytes) +
                                         " piece " + std::to_string(c.pieceBytes) + " from " +
                                         std::to_string(start.stepIndex) + "/" + std::to_string(start.predictor);
                const std::size_t n = stream.codes.size();
                AdpcmState expectedState = start;
                Samples expected(2 * n);
                aud::decodeChunk(stream.codes.data(), n, expectedState, expected.data());
                std::vector<std::uint8_t> expectedPcm(4 * n);
                AdpcmState pcmState = start;
                aud::decodeChunkToPcm(stream.codes.data(), n, pcmState, expectedPcm.data());

                AdpcmState state = start;
                Samples got(2 * n, 0x5A5A);
                decoder->decode(stream.codes.data(), n, state, got.data());
                ASSERT_EQ(got, expected) << what;
                ASSERT_EQ(state, expectedState) << what;

                state = start;
                std::vector<std::uint8_t> pcm(4 * n, 0xA5);
                decoder->decodeToPcm(stream.codes.data(), n, state, pcm.data());
                ASSERT_EQ(pcm, expectedPcm) << what;
                ASSERT_EQ(state, expectedState) << what;
            }
        }
    }
}

// Runs of every length up to a few segments, and runs shorter than the
// largest the coder was made for.
TEST(ParallelDecode, EveryShortLengthEqualsSerial) {
    const std::vector<std::uint8_t> codes = randomBytes(200, 4, 0);
    auto decoder = aud::ParallelDecoder::create(200, {4, 6, 4});
    ASSERT_NE(decoder, nullptr);
    for (std::size_t n = 0; n <= codes.size(); ++n) {
        AdpcmState expectedState{30, 100};
        Samples expected(2 * n);
        aud::decodeChunk(codes.data(), n, expectedState, expected.data());
        AdpcmState state{30, 100};
        Samples got(2 * n);
        decoder->decode(codes.data(), n, state, got.data());
        ASSERT_EQ(got, expected) << n;
        ASSERT_EQ(state, expectedState) << n;
    }
}

}  // namespace
