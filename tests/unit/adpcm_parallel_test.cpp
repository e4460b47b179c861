// The parallel encoder against the serial encodeBlock: same bytes, same
// states, on inputs chosen to defeat the speculation (the guessed start
// states; sound decoded from ADPCM, on which an encoder a few units off the
// serial one keeps that offset, and the same sound cut and touched; sound on
// which two encoders never meet, which the encoder finishes serially), with
// segments small enough that short runs cross many segment boundaries at
// every offset within a block, and with the samples given at once or
// arriving in stretches. Then the rule by which a recorded piece is kept at
// an offset, on its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "audformat/adpcm_decode.hpp"
#include "audformat/adpcm_encode.hpp"
#include "audformat/adpcm_parallel.hpp"
#include "parallel_offsets.hpp"
#include "support/signals.hpp"

namespace {

using aud::AdpcmState;
using testing_support::Samples;

// The hard signals, each fully determined by its length.
Samples whiteNoise(std::size_t n) { return testing_support::whiteNoise(n, 7); }
// Noise that stays clear of the rails: two encoders take long to meet on it.
Samples quietNoise(std::size_t n) {
    Samples s = testing_support::whiteNoise(n, 9);
    for (auto& x : s) x = static_cast<std::int16_t>(x / 4);
    return s;
}
Samples squareAtClamps(std::size_t n) { return testing_support::squareAtRails(n, 37); }
Samples silence(std::size_t n) { return testing_support::silence(n); }
// A sine at full scale from 20 Hz to half the rate.
Samples longSweep(std::size_t n) {
    return testing_support::sweepOfLength(n, 22050, 20, 11025, 1.0);
}
Samples speechLike(std::size_t n) { return testing_support::speechLikeNoiseOfLength(n, 22050, 11); }
// Speech over a low noise floor: no digital silence, where any two
// encoders meet at step index 0.
Samples speechOverNoise(std::size_t n) {
    Samples s = speechLike(n);
    std::mt19937 random(5);
    for (auto& x : s) x = static_cast<std::int16_t>(x + static_cast<int>(random() % 61) - 30);
    return s;
}
// Two encoders started apart never meet on these.
Samples squareOf37(std::size_t n) { return testing_support::squareOfPeriod(n, 37); }
Samples squareOf5(std::size_t n) { return testing_support::squareOfPeriod(n, 5); }
Samples squareOf300(std::size_t n) { return testing_support::squareOfPeriod(n, 300); }
Samples nyquist(std::size_t n) { return testing_support::squareOfPeriod(n, 2); }

// What a decoder gives back of samples encoded from the initial state.
Samples decodedOf(const Samples& samples) {
    std::vector<std::uint8_t> codes((samples.size() + 1) / 2);
    aud::AdpcmState state;
    EXPECT_EQ(aud::encodeBlock(samples.data(), samples.size(), state, codes.data()),
              aud::Status::Ok);
    Samples decoded(2 * codes.size());
    state = {};
    EXPECT_EQ(aud::decodeChunk(codes.data(), codes.size(), state, decoded.data()), aud::Status::Ok);
    decoded.resize(samples.size());
    return decoded;
}
// Decoded sound, edited: after a cut or a changed sample the serial encoder
// runs on at an offset from the sound's grid.
Samples decoded(std::size_t n) { return decodedOf(speechOverNoise(n)); }
Samples decodedAndCut(std::size_t n) {
    Samples s = decoded(n + n / 5);
    s.erase(s.begin() + static_cast<std::ptrdiff_t>(n / 3),
            s.begin() + static_cast<std::ptrdiff_t>(n / 3 + n / 5));
    return s;
}
// A cut of 1/40 of the sound every 1/8 of it, and a splice of another
// decoded sound.
Samples decodedAndCutOften(std::size_t n) {
    const Samples all = decoded(2 * n);
    const Samples other = decodedOf(testing_support::speechLikeNoiseOfLength(n, 22050, 3));
    Samples s;
    for (std::size_t p = 0; s.size() < n && p < all.size(); p += n / 8 + n / 40 + 1) {
        const std::size_t to = std::min(all.size(), p + n / 8 + 1);
        s.insert(s.end(), all.begin() + static_cast<std::ptrdiff_t>(p),
                 all.begin() + static_cast<std::ptrdiff_t>(to));
        if (s.size() > n / 2 && s.size() < n / 2 + n / 8 + 2)
            s.insert(s.end(), other.begin(), other.begin() + static_cast<std::ptrdiff_t>(n / 10));
    }
    s.resize(n);
    return s;
}
Samples decodedAndTouched(std::size_t n) {
    Samples s = decoded(n);
    for (std::size_t k = 1; k <= 10; ++k) {
        auto& x = s[k * n / 11];
        x = static_cast<std::int16_t>(x < 32000 ? x + 7 * static_cast<int>(k) : x - 100);
    }
    return s;
}
// A gain change puts the sound off the grid again.
Samples decodedWithGain(std::size_t n) {
    Samples s = decoded(n);
    for (auto& x : s) x = static_cast<std::int16_t>(x * 7 / 10);
    return s;
}
// Decoded sound at full scale, where the serial encoder's sums reach past the rails.
Samples decodedLoud(std::size_t n) {
    Samples s = speechOverNoise(n);
    for (auto& x : s) x = static_cast<std::int16_t>(std::clamp(x * 3, -32768, 32767));
    return decodedOf(s);
}

struct Signal {
    const char* name;
    Samples (*make)(std::size_t);
};
const Signal SIGNALS[] = {{"white noise", whiteNoise},
                          {"noise clear of the rails", quietNoise},
                          {"square at the clamps", squareAtClamps},
                          {"silence", silence},
                          {"long sweep", longSweep},
                          {"speech-like", speechLike},
                          {"speech over a noise floor", speechOverNoise},
                          {"decoded", decoded},
                          {"decoded and cut", decodedAndCut},
                          {"decoded, cut often and spliced", decodedAndCutOften},
                          {"decoded and touched", decodedAndTouched},
                          {"decoded with a gain change", decodedWithGain},
                          {"decoded at full scale", decodedLoud},
                          {"square of period 37", squareOf37},
                          {"square of period 5", squareOf5},
                          {"square of period 300", squareOf300},
                          {"Nyquist alternation", nyquist}};

struct Encoded {
    std::vector<std::uint8_t> codes;
    std::vector<AdpcmState> blockStates;
    AdpcmState end;
};

Encoded serialEncode(const Samples& samples, std::size_t blockSize, AdpcmState start) {
    Encoded e{std::vector<std::uint8_t>((samples.size() + 1) / 2), {}, start};
    for (std::size_t p = 0; p < samples.size(); p += blockSize) {
        const std::size_t count = std::min(blockSize, samples.size() - p);
        EXPECT_EQ(aud::encodeBlock(samples.data() + p, count, e.end, e.codes.data() + p / 2),
                  aud::Status::Ok);
        e.blockStates.push_back(e.end);
    }
    return e;
}

void expectParallelEncodeMatches(aud::ParallelEncoder& encoder, const Samples& samples,
                                 std::size_t blockSize, AdpcmState start, const std::string& what) {
    const Encoded expected = serialEncode(samples, blockSize, start);
    Encoded got{std::vector<std::uint8_t>(expected.codes.size(), 0xA5),
                std::vector<AdpcmState>(expected.blockStates.size(), AdpcmState{-1, -1}), start};
    ASSERT_EQ(encoder.encode(samples.data(), samples.size(), got.end, got.codes.data(),
                             got.blockStates.data()),
              aud::Status::Ok);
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
    const Case cases[] = {{16, 34, 3},     {16, 2, 4},      {2, 6, 2},   {30, 70, 5},
                          {1024, 1000, 4}, {1024, 4098, 8}, {1024, 0, 4}};
    for (const Case& c : cases) {
        auto encoder =
            aud::ParallelEncoder::create(20000, c.blockSize, {c.threads, c.segmentSamples});
        ASSERT_NE(encoder, nullptr);
        for (const Signal& signal : SIGNALS) {
            for (const std::size_t n :
                 {std::size_t{1}, std::size_t{2}, std::size_t{3001}, std::size_t{20000}}) {
                // Segments of a few samples on white noise repair one segment a round.
                if (c.segmentSamples != 0 && c.segmentSamples < 16 && n > 3001) continue;
                for (const AdpcmState start :
                     {AdpcmState{}, AdpcmState{88, 32767}, AdpcmState{40, -32768}}) {
                    expectParallelEncodeMatches(*encoder, signal.make(n), c.blockSize, start,
                                                std::string(signal.name) + " n " +
                                                    std::to_string(n) + " block " +
                                                    std::to_string(c.blockSize) + " segment " +
                                                    std::to_string(c.segmentSamples) + " from " +
                                                    std::to_string(start.stepIndex) + "/" +
                                                    std::to_string(start.predictor));
                }
            }
        }
    }
}

// A coder is made once and fed window after window, the state carried on,
// with windows that are not whole numbers of segments, over sound that turns
// it serial and sound after that; the block states are left to the coder.
TEST(ParallelEncode, OneCoderOverSuccessiveWindowsEqualsOneSerialRun) {
    const Samples all = [] {
        Samples s = speechLike(30000);
        // The Nyquist windows turn serial, and the next calls are encoded
        // serially from their start, the speech after them too, until one
        // tries the threads again. On the noise clear of the rails segments
        // meet late, and the calls after it guess from further back, until
        // the speech after it and decoded sound.
        for (const Samples& part :
             {nyquist(20000), speechLike(40000), whiteNoise(9000), quietNoise(80000),
              speechOverNoise(30000), decodedAndCut(30000), silence(5000), squareAtClamps(6000)})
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
        ASSERT_EQ(encoder->encode(all.data() + p, count, state, codes.data() + p / 2),
                  aud::Status::Ok);
    }
    const Encoded expected = serialEncode(all, block, {});
    EXPECT_EQ(codes, expected.codes);
    EXPECT_EQ(state, expected.end);
}

// Windows as long as the library's writer gives, over sound on which two
// encoders meet only after tens of thousands of samples (noise clear of the
// rails), which the coder then guesses from further back, then speech, after
// which it guesses from near again, the Nyquist alternation, which turns it
// serial, the noise again and a short last window.
TEST(ParallelEncode, LongWindowsOverSoundThatMeetsLateEqualOneSerialRun) {
    Samples all = quietNoise(1200000);
    for (const Samples& part : {speechOverNoise(700000), nyquist(300000), quietNoise(900000)})
        all.insert(all.end(), part.begin(), part.end());
    const std::size_t window = 1 << 18;
    const std::size_t block = 1024;
    auto encoder = aud::ParallelEncoder::create(window, block, {6, 0});
    ASSERT_NE(encoder, nullptr);
    std::vector<std::uint8_t> codes(all.size() / 2);
    AdpcmState state;
    for (std::size_t p = 0; p < all.size(); p += window)
        ASSERT_EQ(encoder->encode(all.data() + p, std::min(window, all.size() - p), state,
                                  codes.data() + p / 2),
                  aud::Status::Ok);
    const Encoded expected = serialEncode(all, block, {});
    EXPECT_EQ(codes, expected.codes);
    EXPECT_EQ(state, expected.end);
}

// The samples arrive in stretches while the threads encode, as meristo
// reads them: stretches that end inside segments and blocks, and one
// stretch for everything; an abandoned call leaves the encoder fit for the
// next.
TEST(ParallelEncode, SamplesArrivingInStretchesGiveTheSameResult) {
    const std::size_t block = 1024;
    auto encoder = aud::ParallelEncoder::create(300000, block, {4, 0});
    ASSERT_NE(encoder, nullptr);
    for (const Signal& signal : SIGNALS) {
        const Samples samples = signal.make(300000 - 1);
        const Encoded expected = serialEncode(samples, block, {});
        for (const std::size_t stretch : {std::size_t{777}, std::size_t{65536}, samples.size()}) {
            std::vector<std::uint8_t> codes(expected.codes.size());
            ASSERT_EQ(encoder->begin(samples.data(), samples.size(), {}, codes.data()),
                      aud::Status::Ok);
            for (std::size_t in = 0; in < samples.size();) {
                in = std::min(samples.size(), in + stretch);
                encoder->arrived(in);
            }
            AdpcmState state;
            encoder->finish(state);
            EXPECT_EQ(codes, expected.codes) << signal.name << " stretch " << stretch;
            EXPECT_EQ(state, expected.end) << signal.name << " stretch " << stretch;

            // Abandoned with a part there, then the whole again.
            ASSERT_EQ(encoder->begin(samples.data(), samples.size(), {}, codes.data()),
                      aud::Status::Ok);
            encoder->arrived(std::min(samples.size(), stretch));
            encoder->abandon();
            state = {};
            ASSERT_EQ(encoder->encode(samples.data(), samples.size(), state, codes.data()),
                      aud::Status::Ok);
            EXPECT_EQ(codes, expected.codes) << signal.name << " after an abandoned call";
            EXPECT_EQ(state, expected.end) << signal.name << " after an abandoned call";
        }
    }
}

TEST(ParallelEncode, CreateRefusesWhatItCannotDo) {
    EXPECT_EQ(aud::ParallelEncoder::create(1000, 1023, {4, 0}), nullptr);  // an odd block
    EXPECT_EQ(aud::ParallelEncoder::create(1000, 0, {4, 0}), nullptr);
    EXPECT_EQ(aud::ParallelEncoder::create(1000, 1024, {4, 33}), nullptr);  // an odd segment
    EXPECT_EQ(aud::ParallelEncoder::create(1000, 1024, {1, 0}),
              nullptr);  // one thread gains nothing
    EXPECT_EQ(aud::ParallelEncoder::create(1000, 1024, {0, 0}), nullptr);
}

// A run longer than the encoder was made for is refused, codes and state untouched.
TEST(ParallelEncode, RefusesARunLongerThanItsMaximum) {
    auto encoder = aud::ParallelEncoder::create(1000, 16, {2, 0});
    ASSERT_NE(encoder, nullptr);
    const Samples samples = speechLike(1002);
    std::vector<std::uint8_t> codes(501, 0xA5);
    AdpcmState state{40, 123};
    EXPECT_EQ(encoder->encode(samples.data(), 1002, state, codes.data()),
              aud::Status::InvalidArgument);
    EXPECT_EQ(encoder->begin(samples.data(), 1001, state, codes.data()),
              aud::Status::InvalidArgument);
    EXPECT_EQ(codes, std::vector<std::uint8_t>(501, 0xA5));
    EXPECT_EQ(state, (AdpcmState{40, 123}));
    EXPECT_EQ(encoder->encode(samples.data(), 1000, state, codes.data()), aud::Status::Ok);
}

}  // namespace

// The rule that keeps a recorded piece at an offset, exactly: an encoding of
// the piece from its start with e added to the predictor picks every code
// of the recorded one and passes through each of its predictors plus e if
// and only if e is one of the offsets the piece keeps (for e other than 0,
// which keeps everything, and for the starts in range; near the rails, on
// pieces whose sums the samples bound, it may keep fewer). Pieces of every signal, from many start states,
// tried at the offsets next to both ends of the kept range and at random ones.
TEST(ParallelEncodeOffsets, KeptExactlyWhereEveryCodeAndPredictorFollows) {
    std::mt19937 random(17);
    const auto follows = [](const Samples& piece, AdpcmState from, std::int32_t e) {
        AdpcmState recorded = from;
        AdpcmState moved{from.stepIndex, from.predictor + e};
        for (const std::int16_t x : piece) {
            const std::uint8_t want = aud::encodeSample(recorded, x);
            if (aud::encodeSample(moved, x) != want || moved.predictor != recorded.predictor + e)
                return false;
        }
        return true;
    };
    int keptRanges = 0;
    for (const Signal& signal : SIGNALS) {
        const Samples sound = signal.make(6000);
        for (int trial = 0; trial < 40; ++trial) {
            const std::size_t length = 2 + 2 * (random() % 300);
            const std::size_t at = random() % (sound.size() - length);
            const Samples piece(sound.begin() + static_cast<std::ptrdiff_t>(at),
                                sound.begin() + static_cast<std::ptrdiff_t>(at + length));
            // The serial state there, or one near it.
            AdpcmState from;
            std::vector<std::uint8_t> scratch(at / 2 + 1);
            EXPECT_EQ(aud::encodeBlock(sound.data(), at, from, scratch.data()), aud::Status::Ok);
            if (trial % 2 == 1)
                from = aud::clampedState({static_cast<std::int16_t>(random() % 89),
                                          from.predictor + static_cast<int>(random() % 201) - 100});

            AdpcmState end = from;
            std::vector<std::uint8_t> codes(length / 2);
            const aud::Offsets kept =
                aud::encodeKeepingOffsets(piece.data(), length, end, codes.data());
            AdpcmState serialEnd = from;
            std::vector<std::uint8_t> serialCodes(length / 2);
            EXPECT_EQ(aud::encodeBlock(piece.data(), length, serialEnd, serialCodes.data()),
                      aud::Status::Ok);
            ASSERT_EQ(codes, serialCodes) << signal.name;
            ASSERT_EQ(end, serialEnd) << signal.name;

            int peak = 0;
            for (const std::int16_t x : piece) peak = std::max(peak, std::abs(int{x}));
            std::vector<std::int32_t> offsets;
            if (kept.lo <= kept.hi) {
                ++keptRanges;
                offsets = {kept.lo - 1, kept.lo, kept.hi, kept.hi + 1};
            }
            for (int k = 0; k < 8; ++k) offsets.push_back(static_cast<int>(random() % 2001) - 1000);
            for (const std::int32_t e : offsets) {
                // A true start is a state in range.
                if (e == 0 || !aud::isValidState({from.stepIndex, from.predictor + e})) continue;
                // Away from the rails the bound on the sums is taken from the
                // samples, a little short of them: there an offset that
                // follows may go unkept, one that is kept must follow.
                const bool nearRail =
                    peak + (32767 >> 3) + std::abs(e) > 32767 && peak <= aud::RAIL_CLEARANCE;
                if (nearRail && !kept.keep(e)) continue;
                ASSERT_EQ(follows(piece, from, e), kept.keep(e))
                    << signal.name << " at " << at << " length " << length << " from "
                    << from.stepIndex << "/" << from.predictor << " offset " << e << " kept "
                    << kept.lo << ".." << kept.hi;
            }
        }
    }
    EXPECT_GT(keptRanges, 100);
}
