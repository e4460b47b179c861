// Throughput of the two codec kernels on the shapes the converters use:
// decodeChunk on 512-byte chunks (1024 samples) and encodeBlock on blocks of
// 1024 samples, over a few seconds of a speech-like signal so that the step
// index wanders as it does in real sound. Reported as samples per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audformat/adpcm_decode.hpp"
#include "audformat/adpcm_encode.hpp"

namespace {

constexpr std::size_t BLOCK = 1024;
constexpr std::size_t BLOCKS = 512;  // about 24 s at 22050 Hz

std::vector<std::int16_t> speechLikeSamples() {
    std::vector<std::int16_t> samples(BLOCK * BLOCKS);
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

void BM_decodeChunk(benchmark::State& state) {
    const std::vector<std::int16_t> samples = speechLikeSamples();
    std::vector<std::uint8_t> codes(samples.size() / 2);
    aud::AdpcmState encoder;
    aud::encodeBlock(samples.data(), samples.size(), encoder, codes.data());
    std::vector<std::int16_t> decoded(BLOCK);
    aud::AdpcmState decoder;
    for (auto _ : state) {
        for (std::size_t b = 0; b < BLOCKS; ++b) {
            aud::decodeChunk(codes.data() + b * BLOCK / 2, BLOCK / 2, decoder, decoded.data());
            benchmark::DoNotOptimize(decoded.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(BLOCKS * BLOCK));
}
BENCHMARK(BM_decodeChunk);

void BM_encodeBlock(benchmark::State& state) {
    const std::vector<std::int16_t> samples = speechLikeSamples();
    std::vector<std::uint8_t> codes(BLOCK / 2);
    aud::AdpcmState encoder;
    for (auto _ : state) {
        for (std::size_t b = 0; b < BLOCKS; ++b) {
            aud::encodeBlock(samples.data() + b * BLOCK, BLOCK, encoder, codes.data());
            benchmark::DoNotOptimize(codes.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(BLOCKS * BLOCK));
}
BENCHMARK(BM_encodeBlock);

}  // namespace

BENCHMARK_MAIN();
