// Throughput of the codec kernels on the shapes the converters use, reported
// as samples per second:
// - decodeChunkToPcm (what tolvane runs) on 512-byte chunks, and
//   encodeBlock on blocks of 1024 samples, one call per chunk or block;
// - the parallel encoder on windows of samples of several sizes, and the
//   parallel decoder on windows of code bytes, each against the serial
//   kernel over the same window.
// The inputs: a speech-like signal, so that the step index wanders as in
// real sound; full-scale white noise, the encoder's worst case; silence.
// Run pinned (taskset -c 0,1) to see the two-core figures: the coders size
// their pools by the cores the process may use.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "audformat/adpcm_decode.hpp"
#include "audformat/adpcm_encode.hpp"
#include "audformat/adpcm_parallel.hpp"

namespace {

constexpr std::size_t BLOCK = 1024;
constexpr std::size_t TOTAL = 8 * 1024 * 1024;  // about 6 minutes at 22050 Hz

std::vector<std::int16_t> speechLike(std::size_t n) {
    std::vector<std::int16_t> samples(n);
    std::uint32_t noise = 12345;
    double low = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        low += 0.3 * ((static_cast<double>(noise >> 8) / 8388608.0 - 1.0) - low);
        const double t = static_cast<double>(i) / 22050.0;
        const double envelope = 0.5 - 0.5 * std::cos(2 * 3.14159265 * 4.3 * t);
        const double sweep = std::sin(2 * 3.14159265 * (100 + 200 * std::fmod(t, 10.0)) * t);
        samples[i] = static_cast<std::int16_t>(std::lround(30000.0 * envelope * low + 1500.0 * sweep));
    }
    return samples;
}

std::vector<std::int16_t> whiteNoise(std::size_t n) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> full(-32768, 32767);
    std::vector<std::int16_t> samples(n);
    for (auto& s : samples) s = static_cast<std::int16_t>(full(random));
    return samples;
}

std::vector<std::int16_t> silence(std::size_t n) { return std::vector<std::int16_t>(n, 0); }

enum Input { SPEECH, WHITE_NOISE, SILENCE };

const std::vector<std::int16_t>& input(Input which) {
    static const std::vector<std::int16_t> inputs[] = {speechLike(TOTAL), whiteNoise(TOTAL),
                                                        silence(TOTAL)};
    return inputs[which];
}

const std::vector<std::uint8_t>& codesOf(Input which) {
    static std::vector<std::uint8_t> codes[3];
    if (codes[which].empty()) {
        codes[which].resize(TOTAL / 2);
        aud::AdpcmState state;
        aud::encodeBlock(input(which).data(), TOTAL, state, codes[which].data());
    }
    return codes[which];
}

void setSamples(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(TOTAL));
}

void BM_decodeChunkToPcm(benchmark::State& state) {
    const std::vector<std::uint8_t>& codes = codesOf(static_cast<Input>(state.range(0)));
    std::vector<std::uint8_t> pcm(2 * BLOCK);
    aud::AdpcmState decoder;
    for (auto _ : state) {
        for (std::size_t b = 0; b < TOTAL / BLOCK; ++b) {
            aud::decodeChunkToPcm(codes.data() + b * BLOCK / 2, BLOCK / 2, decoder, pcm.data());
            benchmark::DoNotOptimize(pcm.data());
            benchmark::ClobberMemory();
        }
    }
    setSamples(state);
}
BENCHMARK(BM_decodeChunkToPcm)->Arg(SPEECH)->Arg(WHITE_NOISE);

void BM_encodeBlock(benchmark::State& state) {
    const std::vector<std::int16_t>& samples = input(static_cast<Input>(state.range(0)));
    std::vector<std::uint8_t> codes(BLOCK / 2);
    aud::AdpcmState encoder;
    for (auto _ : state) {
        for (std::size_t b = 0; b < TOTAL / BLOCK; ++b) {
            aud::encodeBlock(samples.data() + b * BLOCK, BLOCK, encoder, codes.data());
            benchmark::DoNotOptimize(codes.data());
            benchmark::ClobberMemory();
        }
    }
    setSamples(state);
}
BENCHMARK(BM_encodeBlock)->Arg(SPEECH)->Arg(WHITE_NOISE)->Arg(SILENCE);

// The whole input in windows of range(1) samples, through one coder.
void BM_parallelEncode(benchmark::State& state) {
    const std::vector<std::int16_t>& samples = input(static_cast<Input>(state.range(0)));
    const auto window = static_cast<std::size_t>(state.range(1));
    auto encoder = aud::ParallelEncoder::create(window, BLOCK);
    if (!encoder) {
        state.SkipWithError("no parallel encoder");
        return;
    }
    std::vector<std::uint8_t> codes(window / 2);
    for (auto _ : state) {
        aud::AdpcmState coding;
        for (std::size_t p = 0; p < TOTAL; p += window) {
            encoder->encode(samples.data() + p, window, coding, codes.data());
            benchmark::DoNotOptimize(codes.data());
            benchmark::ClobberMemory();
        }
    }
    state.counters["threads"] = encoder->threads();
    setSamples(state);
}
BENCHMARK(BM_parallelEncode)
    ->ArgsProduct({{SPEECH, WHITE_NOISE, SILENCE}, {64 << 10, 256 << 10, 1 << 20, 4 << 20}})
    ->UseRealTime();

// The whole input's codes in windows of range(1) bytes, through one coder.
void BM_parallelDecodeToPcm(benchmark::State& state) {
    const std::vector<std::uint8_t>& codes = codesOf(static_cast<Input>(state.range(0)));
    const auto window = static_cast<std::size_t>(state.range(1));
    auto decoder = aud::ParallelDecoder::create(window);
    if (!decoder) {
        state.SkipWithError("no parallel decoder");
        return;
    }
    std::vector<std::uint8_t> pcm(4 * window);
    for (auto _ : state) {
        aud::AdpcmState coding;
        for (std::size_t p = 0; p < TOTAL / 2; p += window) {
            decoder->decodeToPcm(codes.data() + p, window, coding, pcm.data());
            benchmark::DoNotOptimize(pcm.data());
            benchmark::ClobberMemory();
        }
    }
    state.counters["threads"] = decoder->threads();
    setSamples(state);
}
BENCHMARK(BM_parallelDecodeToPcm)
    ->ArgsProduct({{SPEECH, WHITE_NOISE}, {16 << 10, 64 << 10, 256 << 10, 1 << 20}})
    ->UseRealTime();

// The serial kernel over the same windows, for the comparison: one call per
// window, the output written to memory as the parallel calls write it.
void BM_serialDecodeToPcmWindow(benchmark::State& state) {
    const std::vector<std::uint8_t>& codes = codesOf(static_cast<Input>(state.range(0)));
    const auto window = static_cast<std::size_t>(state.range(1));
    std::vector<std::uint8_t> pcm(4 * window);
    for (auto _ : state) {
        aud::AdpcmState coding;
        for (std::size_t p = 0; p < TOTAL / 2; p += window) {
            aud::decodeChunkToPcm(codes.data() + p, window, coding, pcm.data());
            benchmark::DoNotOptimize(pcm.data());
            benchmark::ClobberMemory();
        }
    }
    setSamples(state);
}
BENCHMARK(BM_serialDecodeToPcmWindow)->ArgsProduct({{SPEECH}, {64 << 10, 1 << 20}});

}  // namespace

BENCHMARK_MAIN();
