/*
 * Makes repeatable test signals and measures how far a decoded sound strays from its reference.
 * The forms that take seconds turn them into a sample count and hand over to the forms that take a
 * length, which do the work. Sounds built in floating point go through toSample, which rounds and
 * clips them. The noise comes from a seeded generator, so equal arguments give equal samples.
 */
#include "support/signals.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace testing_support {

// Steps by 7919 modulo 60001, which keeps the samples within -30000 to 30000: they begin -30000,
// -22081, -14162, and the ninth wraps to -26649. The two numbers share no factor, so the first
// 60001 samples all differ.
Samples scattered(std::size_t count) {
    Samples samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<int>((i * 7919) % 60001) - 30000);
    return samples;
}

namespace {

std::int16_t toSample(double value) {
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

// Uniform in [0, 1), the same on every standard library (unlike std's distributions).
double unit(std::mt19937& random) { return static_cast<double>(random()) / 4294967296.0; }

}  // namespace

Samples sweep(std::uint32_t sampleRate, double seconds, double fromHz, double toHz,
              double amplitude) {
    // The cast drops a fraction of a sample: 0.5 s at 11025 Hz gives 5512 samples.
    return sweepOfLength(static_cast<std::size_t>(seconds * sampleRate), sampleRate, fromHz, toHz,
                         amplitude);
}

Samples sweepOfLength(std::size_t count, std::uint32_t sampleRate, double fromHz, double toHz,
                      double amplitude) {
    // Worked out again from the count, so that the sweep reaches toHz just where the samples end.
    const double seconds = static_cast<double>(count) / sampleRate;
    // The floor avoids a division by zero for a count of 0. The two frequencies must be positive
    // and differ, since the phase divides by growth.
    const double growth = std::log(toHz / fromHz) / std::max(seconds, 1e-9);
    Samples samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // The integral of fromHz * exp(growth * t), which keeps the wave continuous while its
        // pitch rises.
        const double phase = 2 * std::numbers::pi * fromHz * (std::exp(growth * t) - 1) / growth;
        samples[i] = toSample(amplitude * 32767 * std::sin(phase));
    }
    return samples;
}

Samples speechLikeNoise(std::uint32_t sampleRate, double seconds, std::uint32_t seed) {
    return speechLikeNoiseOfLength(static_cast<std::size_t>(seconds * sampleRate), sampleRate,
                                   seed);
}

Samples speechLikeNoiseOfLength(std::size_t count, std::uint32_t sampleRate, std::uint32_t seed) {
    std::mt19937 random(seed);
    Samples samples;
    samples.reserve(count);
    double low1 = 0;
    double low2 = 0;
    double slow = 0;
    // Two one-pole low passes near 1.5 kHz, less what lies below ~100 Hz.
    const double a = 1 - std::exp(-2 * std::numbers::pi * 1500.0 / sampleRate);
    const double b = 1 - std::exp(-2 * std::numbers::pi * 100.0 / sampleRate);
    while (samples.size() < count) {
        // A syllable of 80 to 250 ms under a raised-cosine envelope, then a pause.
        const auto syllable = static_cast<std::size_t>((0.08 + 0.17 * unit(random)) * sampleRate);
        // Draws come in a fixed order of syllable, pause, peak and then one per sample, so moving
        // one changes the whole sound for a seed.
        const auto pause = static_cast<std::size_t>((0.02 + 0.2 * unit(random)) * sampleRate);
        const double peak = 6000 + 20000 * unit(random);
        for (std::size_t i = 0; i < syllable + pause && samples.size() < count; ++i) {
            // The envelope rises from 0 to 1 at the middle of the syllable and falls back, so
            // syllables start and end without a click.
            const double envelope =
                i < syllable ? 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                                    static_cast<double>(syllable))
                             : 0.0;
            const double white = 2 * unit(random) - 1;
            low1 += a * (white - low1);
            low2 += a * (low1 - low2);
            // Tracks the slow part of the filtered noise, which is subtracted below to leave a
            // band.
            slow += b * (low2 - slow);
            samples.push_back(toSample(peak * 3 * envelope * (low2 - slow)));
        }
    }
    return samples;
}

// Each draw's upper half is reinterpreted as signed, so 0xFFFF becomes -1 and 0x8000 becomes
// -32768.
Samples whiteNoise(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    Samples samples(count);
    // The top 16 bits of each draw: the same on every standard library.
    for (auto& s : samples)
        s = static_cast<std::int16_t>(static_cast<std::uint16_t>(random() >> 16));
    return samples;
}

// halfPeriod must be at least 1, as it divides. With 3, samples 0 to 2 are high and 3 to 5 low.
Samples squareAtRails(std::size_t count, std::size_t halfPeriod) {
    Samples samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = (i / halfPeriod) % 2 == 0 ? 32767 : -32768;
    return samples;
}

Samples squareOfPeriod(std::size_t count, std::size_t period) {
    Samples samples(count);
    // Doubling the position avoids halving an odd period: with period 3, positions 0 and 1 give 0
    // and 2, below 3 and high, while position 2 gives 4 and is low. The period must not be 0.
    for (std::size_t i = 0; i < count; ++i) samples[i] = 2 * (i % period) < period ? 32767 : -32768;
    return samples;
}

Samples silence(std::size_t count) { return Samples(count, 0); }

// A short `actual` is compared as if continued with zeros; its surplus samples are ignored.
double snrDb(const Samples& reference, const Samples& actual) {
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const double r = reference[i];
        const double e = r - (i < actual.size() ? actual[i] : 0);
        signal += r * r;
        noise += e * e;
    }
    // The floor on the noise keeps an exact match from dividing by zero.
    return 10 * std::log10(signal / std::max(noise, 1e-9));
}

}  // namespace testing_support
