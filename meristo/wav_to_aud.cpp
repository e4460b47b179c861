#include "meristo/wav_to_aud.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>

#include "audformat/adpcm_encode.hpp"
#include "audformat/adpcm_parallel.hpp"
#include "audformat/aud_limits.hpp"
#include "audformat/aud_records.hpp"
#include "audformat/byte_order.hpp"
#include "frontend/fatal.hpp"
#include "frontend/interrupt.hpp"
#include "frontend/open_files.hpp"
#include "frontend/threads.hpp"
#include "meristo/riff_walk.hpp"

namespace meristo {

namespace {

using aud::AUD_BLOCK_SAMPLES;

void writeAudHeader(frontend::OutputFile& output, std::uint16_t sampleRate, std::uint32_t dataSize,
                    std::uint32_t outSize) {
    std::uint8_t bytes[aud::AUD_HEADER_SIZE];
    aud::serializeAudHeader(aud::makeAudHeader(sampleRate, dataSize, outSize), bytes);
    output.write(bytes, sizeof bytes);
}

// Where the run stands: the samples still to encode, the encoding state that
// runs through all blocks, and the sizes for the final header.
struct Progress {
    std::uint64_t samplesLeft = 0;
    aud::AdpcmState state;
    std::uint64_t compTotal = 0;
    std::uint64_t outTotal = 0;
};

// The header of the chunk of n samples (n even, at most a block).
void serializeChunkHeader(std::size_t n, std::uint8_t* bytes) {
    aud::serializeAudChunkHeader(*aud::makeAudChunkHeader(n), bytes);
}

void countChunk(Progress& progress, std::size_t n) {
    progress.outTotal += 2 * n;
    progress.compTotal += aud::AUD_CHUNK_HEADER_SIZE + n / 2;
}

// The codes of a window's blocks.
struct WindowCodes {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t count = 0;  // the samples encoded
};

// Reads up to count samples into the window, a stretch at a time, and tells
// the encoder, where there is one, of each stretch but the last as it comes
// (the last may still need its copy to make it even). The samples are made in
// place from the bytes read for them, each from its own two: on a
// little-endian host they already are the samples. got counts the samples
// read, also when a read fails: fewer than count where the input ends first.
void readWindow(frontend::InputFile& input, std::uint8_t* bytes, std::int16_t* samples,
                std::size_t count, aud::ParallelEncoder* encoder, std::size_t& got) {
    while (got < count) {
        const std::size_t asked = std::min(READ_SAMPLES, count - got);
        const std::size_t bytesGot = input.readUpTo(bytes + 2 * got, 2 * asked);
        const std::size_t now = got + bytesGot / 2;
        if constexpr (std::endian::native != std::endian::little) {
            for (std::size_t i = got; i < now; ++i)
                samples[i] = static_cast<std::int16_t>(aud::load16(bytes + 2 * i));
        }
        got = now;
        if (bytesGot < 2 * asked) break;
        if (encoder != nullptr && got < count) encoder->arrived(got);
    }
}

void encodeSerially(const std::int16_t* samples, std::size_t n, aud::AdpcmState& state,
                    std::uint8_t* codes) {
    for (std::size_t p = 0; p < n; p += AUD_BLOCK_SAMPLES)
        aud::encodeBlock(samples + p, std::min(AUD_BLOCK_SAMPLES, n - p), state, codes + p / 2);
}

// Adds the encoded window's chunks, each by one reserve and commit, so that
// an interrupt never leaves part of one in the file. The output keeps every
// chunk added: after an interrupt it holds them for the hand-over, and the
// run's next write, flush or look ends it as interrupted.
void addChunks(frontend::Run& run, const frontend::FileNames& names, Progress& progress,
               const WindowCodes& w) {
    for (std::size_t added = 0; added < w.count;) {
        const std::size_t n = std::min(AUD_BLOCK_SAMPLES, w.count - added);
        if (!aud::chunkFitsAudHeader(progress.outTotal, n))
            frontend::fatal(run, "Output too large : " + names.outputName);
        const std::size_t chunkBytes = aud::AUD_CHUNK_HEADER_SIZE + n / 2;
        std::uint8_t* const room = run.output->reserveKeeping(chunkBytes);
        serializeChunkHeader(n, room);
        std::copy_n(w.bytes.get() + added / 2, n / 2, room + aud::AUD_CHUNK_HEADER_SIZE);
        run.output->commit(chunkBytes);
        countChunk(progress, n);
        added += n;
    }
}

// A window at a time: the compute threads, where there are any, encode each
// stretch of the window as it is read, and meanwhile the run's thread adds
// the chunks of the window before, whose codes are kept apart for it; without
// them, or for a window that comes short, it is encoded block by block once
// read, with the same result. Every block read is encoded and its chunk
// added in input order, whatever the threads: a read that fails ends the run
// after the complete blocks read before it, an input that comes short after
// those of its last window, and an interrupt, wherever it is seen, after
// every complete block read before it.
void encodeWindows(frontend::Run& run, const frontend::FileNames& names, Progress& progress,
                   std::size_t windowSamples, bool manyWindows, unsigned threads) {
    const std::unique_ptr<std::uint8_t[]> sampleBytes = run.allocate(2 * windowSamples);
    std::int16_t* const samples = new (sampleBytes.get()) std::int16_t[windowSamples];
    WindowCodes codes[2];
    codes[0].bytes = run.allocate(windowSamples / 2);
    if (manyWindows) codes[1].bytes = run.allocate(windowSamples / 2);
    // Without the threads, or the memory for them, every window is encoded
    // block by block.
    std::unique_ptr<aud::ParallelEncoder> encoder;
    if (threads >= 2) {
        encoder = frontend::startComputeThreads([&] {
            return aud::ParallelEncoder::create(windowSamples, AUD_BLOCK_SAMPLES, {threads});
        });
    }
    // A window the threads still encode when the run ends by a throw is
    // abandoned first: its buffers go with the run.
    bool threaded = false;
    struct Abandon {
        aud::ParallelEncoder* encoder;
        bool& threaded;
        ~Abandon() {
            if (threaded) encoder->abandon();
        }
    } const abandonOnThrow{encoder.get(), threaded};

    WindowCodes* before = nullptr;  // encoded, its chunks not added yet
    const auto addBefore = [&] {
        if (before != nullptr) addChunks(run, names, progress, *before);
        before = nullptr;
    };
    // After the read of a window stopped early: its complete blocks, encoded
    // here after the window before is added.
    const auto addTheCompleteBlocks = [&](WindowCodes& now, std::size_t got) {
        if (threaded) encoder->abandon();
        threaded = false;
        addBefore();
        now.count = got / AUD_BLOCK_SAMPLES * AUD_BLOCK_SAMPLES;
        encodeSerially(samples, now.count, progress.state, now.bytes.get());
        addChunks(run, names, progress, now);
    };

    for (std::size_t turn = 0; progress.samplesLeft > 0; ++turn) {
        WindowCodes& now = codes[manyWindows ? turn % 2 : 0];
        if (&now == before) addBefore();
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(windowSamples, progress.samplesLeft));
        // A window holds whole blocks, so an odd count is the last block's,
        // and it is shorter than the window: the copy of its last sample that
        // makes it even stays within the window.
        const std::size_t even = wanted + wanted % 2;
        threaded = encoder && encoder->begin(samples, even, progress.state, now.bytes.get());
        std::size_t got = 0;
        try {
            frontend::endIfInterrupted();
            readWindow(*run.input, sampleBytes.get(), samples, wanted,
                       threaded ? encoder.get() : nullptr, got);
        } catch (...) {
            // An interrupt or a failed read: the blocks read before it first.
            addTheCompleteBlocks(now, got);
            throw;
        }
        if (got < wanted) {
            addTheCompleteBlocks(now, got);
            frontend::endIfInterrupted();
            frontend::fatal(run, "Error: Unexpected end of file !");
        }
        if (even != wanted) samples[wanted] = samples[wanted - 1];
        progress.samplesLeft -= std::min<std::uint64_t>(even, progress.samplesLeft);
        now.count = even;
        if (threaded) encoder->arrived(even);
        addBefore();
        if (threaded) {
            threaded = false;
            encoder->finish(progress.state);
        } else {
            encodeSerially(samples, even, progress.state, now.bytes.get());
        }
        before = &now;
    }
    addBefore();
}

}  // namespace

void convertWavToAud(frontend::Run& run, const frontend::FileNames& names) {
    frontend::InputFile& input = frontend::openInput(run, names.inputName);
    const WavSound sound = findWavSound(run, input, names.inputName);
    Progress progress;
    progress.samplesLeft = (sound.dataSize & ~std::uint32_t{1}) / 2;
    // The data size is trusted as declared, but only the samples the file
    // holds decide the window and whether threads are worth their start.
    const std::uint64_t samplesThere =
        std::min(progress.samplesLeft,
                 (sound.fileLength - std::min(sound.fileLength, input.position())) / 2);

    frontend::OutputFile& output = frontend::createOutput(run, names.outputName);
    writeAudHeader(output, sound.sampleRate, 0, 0);
    frontend::startBuffering(run);

    // A short input is one window, encoded on this thread alone.
    static_assert(WINDOW_SAMPLES % AUD_BLOCK_SAMPLES == 0);
    const std::size_t windowSamples = static_cast<std::size_t>(
        std::clamp<std::uint64_t>((samplesThere + AUD_BLOCK_SAMPLES - 1) / AUD_BLOCK_SAMPLES *
                                      AUD_BLOCK_SAMPLES,
                                  AUD_BLOCK_SAMPLES, WINDOW_SAMPLES));
    encodeWindows(run, names, progress, windowSamples, samplesThere > windowSamples,
                  frontend::computeThreadsFor(samplesThere));

    output.seek(0);
    writeAudHeader(output, sound.sampleRate, static_cast<std::uint32_t>(progress.compTotal),
                   static_cast<std::uint32_t>(progress.outTotal));
    frontend::say(run, "Done.");
    frontend::closeFiles(run);
}

}  // namespace meristo
