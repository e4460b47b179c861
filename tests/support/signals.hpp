#pragma once
// Test signals and how close a decoded sound comes to its reference.

#include <cstddef>
#include <cstdint>

#include "support/fixtures.hpp"

namespace testing_support {

// Samples jumping about the whole 16-bit range.
Samples scattered(std::size_t count);

// A sine sweeping exponentially from `fromHz` to `toHz` over `seconds`, or
// over `count` samples.
Samples sweep(std::uint32_t sampleRate, double seconds, double fromHz, double toHz,
              double amplitude);
Samples sweepOfLength(std::size_t count, std::uint32_t sampleRate, double fromHz, double toHz,
                      double amplitude);

// Speech-like noise: low-passed noise under a syllable-rate envelope with
// pauses, over `seconds` or `count` samples.
Samples speechLikeNoise(std::uint32_t sampleRate, double seconds, std::uint32_t seed);
Samples speechLikeNoiseOfLength(std::size_t count, std::uint32_t sampleRate, std::uint32_t seed);

// Full-scale white noise: every sample uniform over the whole 16-bit range.
Samples whiteNoise(std::size_t count, std::uint32_t seed = 7);

// A square wave between the rails, 32767 and -32768, `halfPeriod` samples
// each way.
Samples squareAtRails(std::size_t count, std::size_t halfPeriod);

// A square wave between the rails of `period` samples, the first half
// (rounded up) at 32767: period 2 is the alternation 32767, -32768, ... On
// such sound two encoders started in different states never meet.
Samples squareOfPeriod(std::size_t count, std::size_t period);

Samples silence(std::size_t count);

// Signal-to-noise ratio of `actual` against `reference`, in dB, over the
// reference's length.
double snrDb(const Samples& reference, const Samples& actual);

}  // namespace testing_support
