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

// Adds the chunk of n samples (n even) whose codes are at codes. The chunk
// joins the output's buffer whole, by one reserve and commit, so that an
// interrupt never leaves part of it in the file.
void appendChunk(frontend::Run& run, const frontend::FileNames& names, Progress& progress,
                 std::size_t n, const std::uint8_t* codes) {
    if (!aud::chunkFitsAudHeader(progress.outTotal, n))
        frontend::fatal(run, "Output too large : " + names.outputName);
    const std::size_t chunkBytes = aud::AUD_CHUNK_HEADER_SIZE + n / 2;
    std::uint8_t* room = run.output->reserve(chunkBytes);
    serializeChunkHeader(n, room);
    std::copy_n(codes, n / 2, room + aud::AUD_CHUNK_HEADER_SIZE);
    run.output->commit(chunkBytes);
    countChunk(progress, n);
}

// After an interrupt: adds the chunks of the n samples (a whole number of
// blocks) whose codes are at codes, in order, as far as the output's buffer
// holds them: a chunk that needs the buffer written first ends the adding,
// since the interrupt cuts that write short.
void appendAfterInterrupt(frontend::Run& run, const frontend::FileNames& names, Progress& progress,
                          std::size_t n, const std::uint8_t* codes) {
    try {
        for (std::size_t p = 0; p < n; p += AUD_BLOCK_SAMPLES) {
            if (!aud::chunkFitsAudHeader(progress.outTotal, AUD_BLOCK_SAMPLES)) return;
            appendChunk(run, names, progress, AUD_BLOCK_SAMPLES, codes + p / 2);
        }
    } catch (const frontend::Interrupted&) {
    }
}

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

// A window at a time: read it, encode it, then add its chunks one by one.
// Where there are compute threads, they encode each stretch of the window as
// it is read; without them, or for a window that comes short, it is encoded
// block by block once read, with the same result. Each chunk is added
// looking for an interrupt first, as a loop over single blocks would, so an
// interrupt keeps every chunk of the windows before and those of this one
// added before it was seen, whatever the threads; an input that comes short
// ends after the complete blocks of the last window.
void encodeWindows(frontend::Run& run, const frontend::FileNames& names, Progress& progress,
                   std::size_t windowSamples, unsigned threads) {
    const std::unique_ptr<std::uint8_t[]> sampleBytes = run.allocate(2 * windowSamples);
    std::int16_t* const samples = new (sampleBytes.get()) std::int16_t[windowSamples];
    const std::unique_ptr<std::uint8_t[]> codes = run.allocate(windowSamples / 2);
    // Without the threads, or the memory for them, every window is encoded
    // block by block.
    std::unique_ptr<aud::ParallelEncoder> encoder;
    if (threads >= 2) {
        encoder = frontend::startComputeThreads([&] {
            return aud::ParallelEncoder::create(windowSamples, AUD_BLOCK_SAMPLES, {threads});
        });
    }

    while (progress.samplesLeft > 0) {
        frontend::endIfInterrupted();
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(windowSamples, progress.samplesLeft));
        // A window holds whole blocks, so an odd count is the last block's,
        // and it is shorter than the window: the copy of its last sample that
        // makes it even stays within the window.
        const std::size_t even = wanted + wanted % 2;
        const bool threaded = encoder && encoder->begin(samples, even, progress.state, codes.get());
        std::size_t got = 0;
        // A read that fails or is cut short by an interrupt ends the run
        // after the complete blocks read before it, as a loop over single
        // blocks would leave them; after an interrupt, as far as the
        // output's buffer holds them, since no write may go out then.
        try {
            readWindow(*run.input, sampleBytes.get(), samples, wanted,
                       threaded ? encoder.get() : nullptr, got);
        } catch (const frontend::Interrupted&) {
            if (threaded) encoder->abandon();
            const std::size_t n = got / AUD_BLOCK_SAMPLES * AUD_BLOCK_SAMPLES;
            encodeSerially(samples, n, progress.state, codes.get());
            appendAfterInterrupt(run, names, progress, n, codes.get());
            throw;
        } catch (const frontend::IoFailure&) {
            if (threaded) encoder->abandon();
            const std::size_t n = got / AUD_BLOCK_SAMPLES * AUD_BLOCK_SAMPLES;
            encodeSerially(samples, n, progress.state, codes.get());
            for (std::size_t p = 0; p < n; p += AUD_BLOCK_SAMPLES)
                appendChunk(run, names, progress, AUD_BLOCK_SAMPLES, codes.get() + p / 2);
            throw;
        }
        const bool cameShort = got < wanted;
        std::size_t n = cameShort ? got / AUD_BLOCK_SAMPLES * AUD_BLOCK_SAMPLES : even;
        if (n != wanted && !cameShort) samples[wanted] = samples[wanted - 1];
        progress.samplesLeft -= std::min<std::uint64_t>(n, progress.samplesLeft);
        if (threaded && !cameShort) {
            encoder->arrived(n);
            encoder->finish(progress.state);
        } else {
            if (threaded) encoder->abandon();
            encodeSerially(samples, n, progress.state, codes.get());
        }
        for (std::size_t added = 0; added < n; added += AUD_BLOCK_SAMPLES) {
            if (added != 0) frontend::endIfInterrupted();
            appendChunk(run, names, progress, std::min(AUD_BLOCK_SAMPLES, n - added),
                        codes.get() + added / 2);
        }
        if (cameShort) {
            frontend::endIfInterrupted();
            frontend::fatal(run, "Error: Unexpected end of file !");
        }
    }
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
    encodeWindows(run, names, progress, windowSamples, frontend::computeThreadsFor(samplesThere));

    output.seek(0);
    writeAudHeader(output, sound.sampleRate, static_cast<std::uint32_t>(progress.compTotal),
                   static_cast<std::uint32_t>(progress.outTotal));
    frontend::say(run, "Done.");
    frontend::closeFiles(run);
}

}  // namespace meristo
