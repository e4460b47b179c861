/*
 * Builds WAV and AUD file images in memory, makes test signals, and runs shell commands. The
 * builders nest: riffFile joins chunks that riffChunk and fmtChunk made, and audFileOf puts
 * audHeader before the output of audChunks. chunkSizesOf walks such an AUD image back into its
 * chunk sizes. The signals depend on nothing but their arguments, so a test can compare results
 * from run to run.
 */
#include "support/meristo_fixtures.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>

#include "audformat/adpcm_encode.hpp"

namespace testing_support {

// A declared size replaces only the size field. The body is still written whole, and the pad byte
// follows its real length, so a chunk can be made to lie about its size. The pad byte is not
// counted in the size.
Bytes riffChunk(std::string_view id, const Bytes& body, std::optional<std::uint32_t> declaredSize) {
    ByteWriter w;
    w.text(id).u32(declaredSize.value_or(static_cast<std::uint32_t>(body.size()))).raw(body);
    if (body.size() % 2 != 0) w.u8(0);
    return w.bytes;
}

Bytes fmtChunk(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t sampleRate,
               std::uint16_t bitsPerSample, std::size_t extra) {
    // Bits are rounded up to whole bytes: 12 bits in 2 channels give 2 * ((12 + 7) / 8) = 4 bytes
    // per frame.
    const auto blockAlign = static_cast<std::uint16_t>(channels * ((bitsPerSample + 7) / 8));
    ByteWriter body;
    body.u16(formatTag).u16(channels).u32(sampleRate).u32(sampleRate * blockAlign);
    body.u16(blockAlign).u16(bitsPerSample).fill(extra, 0);
    return riffChunk("fmt ", body.bytes);
}

Bytes pcmFmtChunk(std::uint32_t sampleRate) { return fmtChunk(1, 1, sampleRate, 16); }

Bytes riffFile(const std::vector<Bytes>& chunks, std::string_view form) {
    // The form type goes into the body so that the RIFF size counts it: a file without chunks
    // declares 4.
    ByteWriter body;
    body.text(form);
    for (const Bytes& c : chunks) body.raw(c);
    ByteWriter w;
    w.text("RIFF").u32(static_cast<std::uint32_t>(body.bytes.size())).raw(body.bytes);
    return w.bytes;
}

Bytes audHeader(std::uint16_t sampleRate, std::uint32_t dataSize, std::uint32_t outSize) {
    ByteWriter w;
    w.u16(sampleRate).u32(dataSize).u32(outSize).u8(2).u8(99);
    return w.bytes;
}

Bytes audChunks(const Samples& samples) {
    ByteWriter w;
    // One state runs through every block. A fresh state for each block would give other codes from
    // the second block on.
    aud::AdpcmState state;
    for (std::size_t at = 0; at < samples.size(); at += 1024) {
        Samples block(samples.begin() + static_cast<std::ptrdiff_t>(at),
                      samples.begin() + static_cast<std::ptrdiff_t>(
                                            std::min(samples.size(), at + 1024)));
        // Only the last block can be odd, as the others hold 1024 samples. Two samples share one
        // code byte, so 1025 samples make a block of 512 code bytes and then one of a single byte,
        // which declares 4 bytes of output.
        if (block.size() % 2 != 0) block.push_back(block.back());
        Bytes codes(block.size() / 2);
        aud::encodeBlock(block.data(), block.size(), state, codes.data());
        w.u16(static_cast<std::uint16_t>(codes.size()))
            .u16(static_cast<std::uint16_t>(2 * block.size()))
            .u32(0x0000DEAF)
            .raw(codes);
    }
    return w.bytes;
}

Bytes audFileOf(std::uint16_t sampleRate, const Samples& samples) {
    const Bytes chunks = audChunks(samples);
    // Counts the sample audChunks repeats at an odd end, so that the header agrees with the
    // chunks: 1025 samples announce 2 * 1026 = 2052 bytes.
    const std::size_t evenCount = samples.size() + samples.size() % 2;
    Bytes file = audHeader(sampleRate, static_cast<std::uint32_t>(chunks.size()),
                           static_cast<std::uint32_t>(2 * evenCount));
    file.insert(file.end(), chunks.begin(), chunks.end());
    return file;
}

std::vector<AudChunkSizes> chunkSizesOf(const Bytes& aud) {
    std::vector<AudChunkSizes> sizes;
    // The first chunk follows the 12-byte file header.
    std::size_t at = 12;
    // Fewer than 8 bytes left cannot hold a chunk header and end the walk. The body is not checked
    // against the end of the file, so a chunk cut short in its body is still listed.
    while (at + 8 <= aud.size()) {
        const auto compSize = static_cast<std::uint16_t>(aud[at] | aud[at + 1] << 8);
        const auto outSize = static_cast<std::uint16_t>(aud[at + 2] | aud[at + 3] << 8);
        sizes.push_back({compSize, outSize});
        at += 8u + compSize;
    }
    return sizes;
}

namespace {

// Clamps before rounding, so a value past a rail stays at the rail instead of wrapping to the
// other sign.
std::int16_t toSample(double value) {
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

// Uniform in [0, 1), the same on every standard library (unlike std's distributions).
double unit(std::mt19937& random) { return static_cast<double>(random()) / 4294967296.0; }

}  // namespace

Samples sweep(std::uint32_t sampleRate, double seconds, double fromHz, double toHz,
              double amplitude) {
    const auto count = static_cast<std::size_t>(seconds * sampleRate);
    // The frequency at time t is fromHz * exp(growth * t), which reaches toHz at the end. Both
    // must be positive and differ, because the phase below divides by growth.
    const double growth = std::log(toHz / fromHz) / seconds;
    Samples samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // The phase is the integral of the frequency over time. Multiplying the momentary
        // frequency by t would sweep at the wrong rate.
        const double phase = 2 * std::numbers::pi * fromHz * (std::exp(growth * t) - 1) / growth;
        samples[i] = toSample(amplitude * 32767 * std::sin(phase));
    }
    return samples;
}

Samples speechLikeNoise(std::uint32_t sampleRate, double seconds, std::uint32_t seed) {
    std::mt19937 random(seed);
    const auto count = static_cast<std::size_t>(seconds * sampleRate);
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
        // The order of the draws is part of the signal: syllable, pause, peak, then one draw per
        // sample. Changing it gives another sound for the same seed.
        const auto pause = static_cast<std::size_t>((0.02 + 0.2 * unit(random)) * sampleRate);
        const double peak = 6000 + 20000 * unit(random);
        for (std::size_t i = 0; i < syllable + pause && samples.size() < count; ++i) {
            const double envelope =
                i < syllable ? 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                                  static_cast<double>(syllable)) : 0.0;
            // Noise is drawn and filtered in the pauses too; only the envelope silences them.
            const double white = 2 * unit(random) - 1;
            low1 += a * (white - low1);
            low2 += a * (low1 - low2);
            slow += b * (low2 - slow);
            // The product can pass the rails, as peak * 3 reaches 78000, and toSample then clips
            // it.
            samples.push_back(toSample(peak * 3 * envelope * (low2 - slow)));
        }
    }
    return samples;
}

// Samples missing from `actual` count as zeros, and those past the reference's end are ignored.
double snrDb(const Samples& reference, const Samples& actual) {
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const double r = reference[i];
        const double e = r - (i < actual.size() ? actual[i] : 0);
        signal += r * r;
        noise += e * e;
    }
    // The floor keeps an exact match finite: one sample of 1000 reproduced exactly gives 1e6 /
    // 1e-9, which is 150 dB. A silent reference gives minus infinity.
    return 10 * std::log10(signal / std::max(noise, 1e-9));
}

bool toolAvailable(const std::string& name) {
    // The name is pasted into the command unquoted, so it must be a plain program name.
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

int runShell(const std::filesystem::path& directory, const std::string& command) {
    const std::string line = "cd '" + directory.string() + "' && " + command + " >/dev/null 2>&1";
    const int status = std::system(line.c_str());
    // The shell's own exit status, or -1 when the shell was killed or system() itself failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
