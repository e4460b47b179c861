#pragma once
// Test signals and how close a decoded sound comes to its reference.

#include <cstddef>
#include <cstdint>

#include "support/fixtures.hpp"

namespace testing_support {

// Samples jumping about the whole 16-bit range.
Samples scattered(std::size_t count);

// Full-scale white noise, fixed by count and seed: the hardest sound for a
// parallel encoder, whose guessed start states take longest to be right.
Samples whiteNoise(std::size_t count, std::uint32_t seed = 7);

// A square wave between the two ends of the range, 37 samples each way: the
// encoder's step index and predictor live at their clamps.
Samples squareAtClamps(std::size_t count);

// A full-scale sine whose frequency rises evenly from near 0 to half the
// rate over count samples.
Samples longSweep(std::size_t count);

// A sine sweeping exponentially from `fromHz` to `toHz`.
Samples sweep(std::uint32_t sampleRate, double seconds, double fromHz, double toHz,
              double amplitude);

// Speech-like noise: low-passed noise under a syllable-rate envelope with pauses.
Samples speechLikeNoise(std::uint32_t sampleRate, double seconds, std::uint32_t seed);

// Signal-to-noise ratio of `actual` against `reference`, in dB, over the
// reference's length.
double snrDb(const Samples& reference, const Samples& actual);

}  // namespace testing_support
