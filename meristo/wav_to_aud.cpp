#include "meristo/wav_to_aud.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "audformat/adpcm_encode.hpp"
#include "audformat/adpcm_parallel.hpp"
#include "audformat/aud_records.hpp"
#include "audformat/byte_order.hpp"
#include "frontend/fatal.hpp"
#include "frontend/interrupt.hpp"
#include "meristo/riff_walk.hpp"

namespace meristo {

namespace {

void writeAudHeader(frontend::OutputFile& output, std::uint16_t sampleRate,
                    std::uint32_t dataSize, std::uint32_t outSize) {
    aud::AudHeader header;
    header.sampleRate = sampleRate;
    header.dataSize = dataSize;
    header.outSize = outSize;
    header.flags = aud::AUD_FLAGS_MONO16;
    header.type = aud::AUD_TYPE_ADPCM;
    std::uint8_t bytes[aud::AUD_HEADER_SIZE];
    aud::serializeAudHeader(header, bytes);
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

// Adds the chunk of n samples (n even) whose codes follow its header in
// chunk, or, when codes is given, are there.
void appendChunk(frontend::Run& run, const frontend::FileNames& names, Progress& progress,
                 std::size_t n, std::uint8_t* chunk, const std::uint8_t* codes = nullptr) {
    const std::size_t compSize = n / 2;
    if (!chunkFitsAudHeader(progress.outTotal, n))
        frontend::fatal(run, "Output too large : " + names.outputName);
    aud::AudChunkHeader header;
    header.compSize = static_cast<std::uint16_t>(compSize);
    header.outSize = static_cast<std::uint16_t>(2 * n);
    header.id = aud::AUD_CHUNK_ID;
    // The chunk joins the output's buffer whole, by one reserve and commit,
    // so that an interrupt never leaves part of it in the file.
    const std::size_t chunkBytes = aud::AUD_CHUNK_HEADER_SIZE + compSize;
    std::uint8_t* room = run.output->reserve(chunkBytes);
    aud::serializeAudChunkHeader(header, room);
    std::memcpy(room + aud::AUD_CHUNK_HEADER_SIZE,
                codes != nullptr ? codes : chunk + aud::AUD_CHUNK_HEADER_SIZE, compSize);
    run.output->commit(chunkBytes);
    progress.outTotal += 2 * n;
    progress.compTotal += aud::AUD_CHUNK_HEADER_SIZE + compSize;
}

// One block at a time, through buffers of one block: read, encode, write.
void encodeBlocks(frontend::Run& run, const frontend::FileNames& names, Progress& progress) {
    // Only a last block shorter than BLOCK_SAMPLES can be odd, so the copy
    // that makes it even stays within the block.
    static_assert(BLOCK_SAMPLES % 2 == 0);
    std::int16_t samples[BLOCK_SAMPLES];
    std::uint8_t sampleBytes[2 * BLOCK_SAMPLES];
    std::uint8_t chunk[aud::AUD_CHUNK_HEADER_SIZE + BLOCK_SAMPLES / 2];

    while (progress.samplesLeft > 0) {
        frontend::endIfInterrupted();
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK_SAMPLES, progress.samplesLeft));
        if (run.input->readUpTo(sampleBytes, 2 * n) != 2 * n)
            frontend::fatal(run, "Error: Unexpected end of file !");
        progress.samplesLeft -= n;
        for (std::size_t i = 0; i < n; ++i)
            samples[i] = static_cast<std::int16_t>(aud::load16(sampleBytes + 2 * i));
        if (n % 2 != 0) {
            samples[n] = samples[n - 1];
            ++n;
        }
        aud::encodeBlock(samples, n, progress.state, chunk + aud::AUD_CHUNK_HEADER_SIZE);
        appendChunk(run, names, progress, n, chunk);
    }
}

// A window at a time: read it in one go, encode it on the worker threads
// (or, without them, block by block), then add its chunks one by one. Each
// chunk is added as the block loop adds it, looking for an interrupt first,
// so a run ends with exactly the chunks the block loop would have made; an
// input that comes short ends after the complete blocks of the last window.
void encodeWindows(frontend::Run& run, const frontend::FileNames& names, Progress& progress,
                   std::size_t windowSamples) {
    // The samples are made in place from the bytes read for them, each from
    // its own two: on a little-endian host they already are the samples.
    const std::unique_ptr<std::uint8_t[]> sampleBytes = run.allocate(2 * windowSamples);
    std::int16_t* const samples = new (sampleBytes.get()) std::int16_t[windowSamples];
    const std::unique_ptr<std::uint8_t[]> codes = run.allocate(windowSamples / 2);
    std::uint8_t chunkHeader[aud::AUD_CHUNK_HEADER_SIZE];
    // Without threads, or the memory for them, the windows are encoded block
    // by block, with the same result.
    const std::unique_ptr<aud::ParallelEncoder> encoder = frontend::startWorkers(
        [&] { return aud::ParallelEncoder::create(windowSamples, BLOCK_SAMPLES); });

    while (progress.samplesLeft > 0) {
        frontend::endIfInterrupted();
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(windowSamples, progress.samplesLeft));
        const std::size_t got = run.input->readUpTo(sampleBytes.get(), 2 * n) / 2;
        const bool cameShort = got < n;
        if (cameShort) n = got / BLOCK_SAMPLES * BLOCK_SAMPLES;
        progress.samplesLeft -= n;
        if constexpr (std::endian::native != std::endian::little) {
            for (std::size_t i = 0; i < n; ++i)
                samples[i] = static_cast<std::int16_t>(aud::load16(sampleBytes.get() + 2 * i));
        }
        // A window holds whole blocks, so an odd count is the last block's,
        // and it is shorter than the window.
        if (n % 2 != 0) {
            samples[n] = samples[n - 1];
            ++n;
        }
        if (encoder) {
            encoder->encode(samples, n, progress.state, codes.get());
        } else {
            for (std::size_t p = 0; p < n; p += BLOCK_SAMPLES)
                aud::encodeBlock(samples + p, std::min(BLOCK_SAMPLES, n - p), progress.state,
                                 codes.get() + p / 2);
        }
        for (std::size_t p = 0; p < n; p += BLOCK_SAMPLES) {
            if (p != 0) frontend::endIfInterrupted();
            appendChunk(run, names, progress, std::min(BLOCK_SAMPLES, n - p), chunkHeader,
                        codes.get() + p / 2);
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
    // holds decide whether threads are worth their start.
    const std::uint64_t samplesThere = std::min(
        progress.samplesLeft, (sound.fileLength - std::min(sound.fileLength, input.position())) / 2);

    frontend::OutputFile& output = frontend::createOutput(run, names.outputName);
    writeAudHeader(output, sound.sampleRate, 0, 0);
    frontend::startBuffering(run);

    if (samplesThere < PARALLEL_MIN_SAMPLES) {
        encodeBlocks(run, names, progress);
    } else {
        static_assert(WINDOW_SAMPLES % BLOCK_SAMPLES == 0);
        const std::size_t windowSamples = static_cast<std::size_t>(std::min<std::uint64_t>(
            WINDOW_SAMPLES, (samplesThere + BLOCK_SAMPLES - 1) / BLOCK_SAMPLES * BLOCK_SAMPLES));
        encodeWindows(run, names, progress, windowSamples);
    }

    output.seek(0);
    writeAudHeader(output, sound.sampleRate, static_cast<std::uint32_t>(progress.compTotal),
                   static_cast<std::uint32_t>(progress.outTotal));
    frontend::say(run, "Done.");
    frontend::closeFiles(run);
}

}  // namespace meristo
