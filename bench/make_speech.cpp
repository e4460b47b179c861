// Writes a speech-like test signal as a 16-bit mono PCM WAV file, or with
// `noise` full-scale white noise (every sample uniform over the 16-bit range),
// with `square37` a full-scale square of period 37 (19 samples at 32767, 18
// at -32768), with `nyquist` the alternation 32767, -32768, ...:
//   make_speech SECONDS RATE OUTPUT.WAV [noise|square37|nyquist]
// The signal is noise through a low-pass, shaped by an envelope that rises
// and falls at syllable rate and pauses between phrases, plus a quiet sine
// sweeping up through the voice band. It is fully determined by its
// arguments, so every run of the benchmark encodes the same samples.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fixtures.hpp"

namespace {

constexpr double PI = 3.14159265358979323846;

// xorshift64*: small, fast and the same on every host.
struct Noise {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    double next() {  // uniform in [-1, 1)
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const std::uint64_t value = state * 0x2545F4914F6CDD1Dull;
        return static_cast<double>(value >> 11) / 4503599627370496.0 - 1.0;
    }
};

double envelope(double t) {
    const double syllable = 0.5 - 0.5 * std::cos(2 * PI * 4.3 * t);     // about 4 a second
    const double phrase = std::fmod(t, 3.7) < 2.9 ? 1.0 : 0.05;         // a pause per phrase
    const double loudness = 0.55 + 0.45 * std::sin(2 * PI * 0.07 * t);  // slow drift
    return syllable * phrase * loudness;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc == 5 ? argv[4] : "speech";
    const bool whiteNoise = kind == "noise";
    const std::size_t squarePeriod = kind == "square37" ? 37 : kind == "nyquist" ? 2 : 0;
    if ((argc != 4 && argc != 5) || (kind != "speech" && !whiteNoise && squarePeriod == 0)) {
        std::fprintf(stderr,
                     "usage: make_speech SECONDS RATE OUTPUT.WAV [noise|square37|nyquist]\n");
        return 2;
    }
    const long seconds = std::strtol(argv[1], nullptr, 10);
    const long rate = std::strtol(argv[2], nullptr, 10);
    if (seconds <= 0 || rate <= 0 || rate > 65535 || seconds * rate * 2 > 0x7FFFFF00L) {
        std::fprintf(stderr, "make_speech: length or rate out of range\n");
        return 2;
    }
    const auto count = static_cast<std::uint32_t>(seconds * rate);
    std::FILE* file = std::fopen(argv[3], "wb");
    if (file == nullptr) {
        std::perror(argv[3]);
        return 1;
    }

    const testing_support::Bytes header =
        testing_support::wavHeader(static_cast<std::uint32_t>(rate), 2 * count);
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();

    Noise noise;
    double low = 0, band = 0;  // two one-pole filters: a rough vocal-tract colour
    double sweepPhase = 0;
    std::vector<std::uint8_t> block;
    block.reserve(1 << 16);
    for (std::uint32_t i = 0; i < count && ok; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(rate);
        low += 0.25 * (noise.next() - low);
        band += 0.6 * (low - band);
        const double sweepHz = 100.0 + 3900.0 * std::fmod(t, 10.0) / 10.0;
        sweepPhase = std::fmod(sweepPhase + 2 * PI * sweepHz / static_cast<double>(rate), 2 * PI);
        const double value =
            52000.0 * envelope(t) * (low - 0.5 * band) + 1800.0 * std::sin(sweepPhase);
        const long sample =
            squarePeriod != 0 ? (2 * (i % squarePeriod) < squarePeriod ? 32767L : -32768L)
            : whiteNoise      ? std::min(32767L, std::lround(32768.0 * noise.next()))
                              : std::lround(std::fmax(-32768.0, std::fmin(32767.0, value)));
        block.push_back(static_cast<std::uint8_t>(sample & 0xFF));
        block.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
        if (block.size() == block.capacity() || i + 1 == count) {
            ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
            block.clear();
        }
    }
    if (std::fclose(file) != 0 || !ok) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
