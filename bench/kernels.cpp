// Throughput of the codec kernels on the shapes the converters use, reported
// as samples per second:
// - decodeChunkToPcm (what tolvane runs) on 512-byte chunks, and each of
//   the chunk decoders it chooses between (scalar, AVX2) on 512-byte
//   chunks and on long runs;
//   encodeBlock on blocks of 1024 samples, one call per chunk or block, and
//   the parallel encoder's encoding that also gathers the kept offsets;
// - the parallel encoder on windows of samples of several sizes, against
//   encodeBlock over the same samples, and the serial decoder over windows;
// - the streaming reader and writer over a whole file in memory, as
//   decodeFile and encodeFile and a caller in pieces run them, beside the
//   plain chunk walk of decodeChunkPcm they must keep up with.
// The inputs: a speech-like signal, so that the step index wanders as in
// real sound; full-scale white noise, whose encoders take longest to meet;
// silence; a full-scale square of period 37 and the Nyquist alternation
// (32767, -32768, ...), on which two encoders started apart never meet, so
// the parallel encoder finishes them serially.
// Run pinned (taskset -c 0,1) to see the two-core figures: the parallel
// encoder takes the cores the process may use (platform::computeThreadsFor).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "audformat/adpcm_decode.hpp"
#include "audformat/adpcm_encode.hpp"
#include "audformat/adpcm_parallel.hpp"
#include "audformat/aud_chunk_pcm.hpp"
#include "audformat/aud_file.hpp"
#include "audformat/aud_reader.hpp"
#include "audformat/aud_writer.hpp"
#include "support/fixtures.hpp"
#include "decode_kernels.hpp"
#include "parallel_offsets.hpp"
#include "platform/threads.hpp"
#include "support/signals.hpp"

namespace {

constexpr std::size_t BLOCK = 1024;
constexpr std::size_t TOTAL = 8 * 1024 * 1024;  // about 6 minutes at 22050 Hz

enum Input { SPEECH, WHITE_NOISE, SILENCE, SQUARE_37, NYQUIST };

const std::vector<std::int16_t>& input(Input which) {
    static const std::vector<std::int16_t> inputs[] = {
        testing_support::speechLikeNoiseOfLength(TOTAL, 22050, 12345),
        testing_support::whiteNoise(TOTAL, 5), testing_support::silence(TOTAL),
        testing_support::squareOfPeriod(TOTAL, 37), testing_support::squareOfPeriod(TOTAL, 2)};
    return inputs[which];
}

const std::vector<std::uint8_t>& codesOf(Input which) {
    static std::vector<std::uint8_t> codes[5];
    if (codes[which].empty()) {
        codes[which].resize(TOTAL / 2);
        aud::AdpcmState state;
        testing_support::mustBeOk(
            aud::encodeBlock(input(which).data(), TOTAL, state, codes[which].data()));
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
            testing_support::mustBeOk(aud::decodeChunkToPcm(codes.data() + b * BLOCK / 2, BLOCK / 2,
                                                            decoder, pcm.data()));
            benchmark::DoNotOptimize(pcm.data());
            benchmark::ClobberMemory();
        }
    }
    setSamples(state);
}
BENCHMARK(BM_decodeChunkToPcm)->Arg(SPEECH)->Arg(WHITE_NOISE);

// Each chunk decoder alone, whichever the dispatch picks: range(0) 0 is the
// scalar one, 1 the AVX2 one; range(2) the bytes per call, 512 as in an AUD
// chunk or a long run.
void BM_decodeKernel(benchmark::State& state) {
    auto decode = aud::decodeToPcmScalar;
#if AUDFORMAT_HAS_AVX2_DECODER
    if (state.range(0) == 1) {
        if (!aud::cpuHasAvx2()) {
            state.SkipWithError("no AVX2 on this CPU");
            return;
        }
        decode = aud::decodeToPcmAvx2;
    }
#else
    if (state.range(0) == 1) {
        state.SkipWithError("no AVX2 decoder in this build");
        return;
    }
#endif
    const std::vector<std::uint8_t>& codes = codesOf(static_cast<Input>(state.range(1)));
    const auto bytes = static_cast<std::size_t>(state.range(2));
    std::vector<std::uint8_t> pcm(4 * bytes);
    aud::AdpcmState decoder;
    for (auto _ : state) {
        for (std::size_t p = 0; p < TOTAL / 2; p += bytes) {
            decode(codes.data() + p, bytes, decoder, pcm.data());
            benchmark::DoNotOptimize(pcm.data());
            benchmark::ClobberMemory();
        }
    }
    setSamples(state);
}
BENCHMARK(BM_decodeKernel)->ArgsProduct({{0, 1}, {SPEECH, WHITE_NOISE}, {512, 1 << 20}});

void BM_encodeBlock(benchmark::State& state) {
    const std::vector<std::int16_t>& samples = input(static_cast<Input>(state.range(0)));
    std::vector<std::uint8_t> codes(BLOCK / 2);
    aud::AdpcmState encoder;
    for (auto _ : state) {
        for (std::size_t b = 0; b < TOTAL / BLOCK; ++b) {
            testing_support::mustBeOk(
                aud::encodeBlock(samples.data() + b * BLOCK, BLOCK, encoder, codes.data()));
            benchmark::DoNotOptimize(codes.data());
            benchmark::ClobberMemory();
        }
    }
    setSamples(state);
}
BENCHMARK(BM_encodeBlock)
    ->Arg(SPEECH)
    ->Arg(WHITE_NOISE)
    ->Arg(SILENCE)
    ->Arg(SQUARE_37)
    ->Arg(NYQUIST);

// The parallel encoder's first encoding of a segment on sound from the grid,
// which also gathers each block's kept offsets, beside encodeBlock above.
void BM_encodeKeepingOffsets(benchmark::State& state) {
    const std::vector<std::int16_t>& samples = input(static_cast<Input>(state.range(0)));
    std::vector<std::uint8_t> codes(BLOCK / 2);
    aud::AdpcmState encoder;
    for (auto _ : state) {
        for (std::size_t b = 0; b < TOTAL / BLOCK; ++b) {
            const aud::Offsets kept =
                aud::encodeKeepingOffsets(samples.data() + b * BLOCK, BLOCK, encoder, codes.data());
            benchmark::DoNotOptimize(kept);
            benchmark::DoNotOptimize(codes.data());
            benchmark::ClobberMemory();
        }
    }
    setSamples(state);
}
BENCHMARK(BM_encodeKeepingOffsets)->Arg(SPEECH)->Arg(WHITE_NOISE);

// The whole input in windows of range(1) samples, through one coder.
void BM_parallelEncode(benchmark::State& state) {
    const std::vector<std::int16_t>& samples = input(static_cast<Input>(state.range(0)));
    const auto window = static_cast<std::size_t>(state.range(1));
    const unsigned threads = platform::computeThreadsFor(TOTAL);
    auto encoder = threads >= 2 ? aud::ParallelEncoder::create(window, BLOCK, {threads}) : nullptr;
    if (!encoder) {
        state.SkipWithError("no parallel encoder");
        return;
    }
    std::vector<std::uint8_t> codes(window / 2);
    for (auto _ : state) {
        aud::AdpcmState coding;
        for (std::size_t p = 0; p < TOTAL; p += window) {
            if (encoder->encode(samples.data() + p, window, coding, codes.data()) !=
                aud::Status::Ok)
                state.SkipWithError("refused");
            benchmark::DoNotOptimize(codes.data());
            benchmark::ClobberMemory();
        }
    }
    state.counters["threads"] = encoder->threads();
    setSamples(state);
}
BENCHMARK(BM_parallelEncode)
    ->ArgsProduct({{SPEECH, WHITE_NOISE, SILENCE, SQUARE_37, NYQUIST},
                   {64 << 10, 256 << 10, 1 << 20, 2 << 20}})
    ->UseRealTime();

// The serial decoder over windows: one call per window, the output written
// to memory.
void BM_serialDecodeToPcmWindow(benchmark::State& state) {
    const std::vector<std::uint8_t>& codes = codesOf(static_cast<Input>(state.range(0)));
    const auto window = static_cast<std::size_t>(state.range(1));
    std::vector<std::uint8_t> pcm(4 * window);
    for (auto _ : state) {
        aud::AdpcmState coding;
        for (std::size_t p = 0; p < TOTAL / 2; p += window) {
            testing_support::mustBeOk(
                aud::decodeChunkToPcm(codes.data() + p, window, coding, pcm.data()));
            benchmark::DoNotOptimize(pcm.data());
            benchmark::ClobberMemory();
        }
    }
    setSamples(state);
}
BENCHMARK(BM_serialDecodeToPcmWindow)->ArgsProduct({{SPEECH}, {64 << 10, 1 << 20}});

// The AUD file of each input, encoded once.
const std::vector<std::uint8_t>& fileOf(Input which) {
    static std::vector<std::uint8_t> files[5];
    if (files[which].empty()) files[which] = aud::encodeFile(input(which), 22050).file;
    return files[which];
}

// The floor the reader is held to: the chunks walked by hand, each decoded
// by decodeChunkPcm straight into one buffer of the whole PCM.
void BM_plainChunkWalk(benchmark::State& state) {
    const std::vector<std::uint8_t>& file = fileOf(static_cast<Input>(state.range(0)));
    std::vector<std::uint8_t> pcm(2 * TOTAL);
    for (auto _ : state) {
        aud::AdpcmState coding;
        std::size_t at = aud::AUD_HEADER_SIZE, written = 0;
        while (at < file.size()) {
            const aud::AudChunkHeader chunk = aud::parseAudChunkHeader(&file[at]);
            at += aud::AUD_CHUNK_HEADER_SIZE;
            testing_support::mustBeOk(aud::decodeChunkPcm({&file[at], chunk.compSize},
                                                          chunk.outSize, coding,
                                                          {&pcm[written], chunk.outSize}));
            at += chunk.compSize;
            written += chunk.outSize;
        }
        benchmark::DoNotOptimize(pcm.data());
        benchmark::ClobberMemory();
    }
    setSamples(state);
}
BENCHMARK(BM_plainChunkWalk)->Arg(SPEECH);

void BM_decodeFile(benchmark::State& state) {
    const std::vector<std::uint8_t>& file = fileOf(static_cast<Input>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(aud::decodeFile(file).samples.data());
    setSamples(state);
}
BENCHMARK(BM_decodeFile)->Arg(SPEECH);

// The reader fed pieces of 64 KiB, as a program reads them, decoding into
// the caller's room (the reader's own with range(1) = 1), the PCM then dropped.
void BM_readerInPieces(benchmark::State& state) {
    const std::vector<std::uint8_t>& file = fileOf(static_cast<Input>(state.range(0)));
    std::vector<std::uint8_t> room(aud::MAX_CHUNK_PCM_ROOM);
    const std::span<std::uint8_t> given = state.range(1) != 0 ? std::span<std::uint8_t>{} : room;
    for (auto _ : state) {
        aud::AudReader reader({.fileLength = file.size()});
        std::size_t at = 0;
        for (;;) {
            const aud::AudStep step = reader.next(given);
            if (step.event == aud::AudEvent::End) break;
            if (step.event == aud::AudEvent::NeedInput) {
                const std::size_t n = std::min<std::size_t>(64 << 10, file.size() - at);
                testing_support::mustBeOk(reader.feed({file.data() + at, n}));
                at += n;
            }
            benchmark::DoNotOptimize(step.pcm.data());
        }
    }
    setSamples(state);
}
BENCHMARK(BM_readerInPieces)->ArgsProduct({{SPEECH}, {0, 1}});

void BM_encodeFile(benchmark::State& state) {
    const std::vector<std::int16_t>& samples = input(static_cast<Input>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(aud::encodeFile(samples, 22050).file.data());
    setSamples(state);
}
BENCHMARK(BM_encodeFile)->Arg(SPEECH);

// encodeBlock block by block, the floor of the writer on one thread.
void BM_plainBlockEncode(benchmark::State& state) {
    const std::vector<std::int16_t>& samples = input(static_cast<Input>(state.range(0)));
    std::vector<std::uint8_t> codes(TOTAL / 2);
    for (auto _ : state) {
        aud::AdpcmState coding;
        for (std::size_t p = 0; p < TOTAL; p += BLOCK)
            testing_support::mustBeOk(
                aud::encodeBlock(samples.data() + p, BLOCK, coding, codes.data() + p / 2));
        benchmark::DoNotOptimize(codes.data());
    }
    setSamples(state);
}
BENCHMARK(BM_plainBlockEncode)->Arg(SPEECH);

// The writer as meristo drives it: windows of 2M samples on the cores the
// process may use, the samples added 256K at a time straight into its room,
// the chunks taken as they are ready; each round makes its writer, the start
// of its threads included. Beside BM_parallelEncode/0/2097152, the engine
// alone.
void BM_writerThreaded(benchmark::State& state) {
    const std::vector<std::int16_t>& samples = input(static_cast<Input>(state.range(0)));
    std::vector<std::uint8_t> out(aud::audFileBytesFor(TOTAL));
    aud::AudWriterOptions options;
    options.sampleRate = 22050;
    options.threads = platform::computeThreadsFor(TOTAL);
    options.windowSamples = 2 << 20;
    options.expectedSamples = TOTAL;
    const auto writer = aud::AudWriter::create(options);
    for (auto _ : state) {
        const auto w = aud::AudWriter::create(options);
        std::size_t given = 0, at = aud::AUD_HEADER_SIZE;
        for (;;) {
            at += w->take({out.data() + at, out.size() - at});
            const std::span<std::int16_t> room = w->room();
            if (room.empty() && w->nextChunkBytes() == 0) break;
            const std::size_t n = std::min<std::size_t>(room.size(), 256 << 10);
            std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(given), n, room.begin());
            w->added(n);
            given += n;
        }
        w->finish();
        at += w->take({out.data() + at, out.size() - at});
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["threads"] = static_cast<double>(writer->threads());
    setSamples(state);
}
BENCHMARK(BM_writerThreaded)->Arg(SPEECH)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
