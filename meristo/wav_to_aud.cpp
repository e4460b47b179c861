#include "meristo/wav_to_aud.hpp"

#include <algorithm>

#include "audformat/adpcm_encode.hpp"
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

}  // namespace

void convertWavToAud(frontend::Run& run, const frontend::FileNames& names) {
    frontend::InputFile& input = frontend::openInput(run, names.inputName);
    const WavSound sound = findWavSound(run, input, names.inputName);
    std::uint64_t samplesLeft = (sound.dataSize & ~std::uint32_t{1}) / 2;

    frontend::OutputFile& output = frontend::createOutput(run, names.outputName);
    writeAudHeader(output, sound.sampleRate, 0, 0);
    frontend::startBuffering(run);

    // Only a last block shorter than BLOCK_SAMPLES can be odd, so the copy
    // that makes it even stays within the block.
    static_assert(BLOCK_SAMPLES % 2 == 0);
    std::int16_t samples[BLOCK_SAMPLES];
    std::uint8_t sampleBytes[2 * BLOCK_SAMPLES];
    std::uint8_t chunk[aud::AUD_CHUNK_HEADER_SIZE + BLOCK_SAMPLES / 2];
    aud::AdpcmState state;
    std::uint64_t compTotal = 0;
    std::uint64_t outTotal = 0;

    while (samplesLeft > 0) {
        frontend::endIfInterrupted();
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK_SAMPLES, samplesLeft));
        if (input.readUpTo(sampleBytes, 2 * n) != 2 * n)
            frontend::fatal(run, "Error: Unexpected end of file !");
        samplesLeft -= n;
        for (std::size_t i = 0; i < n; ++i)
            samples[i] = static_cast<std::int16_t>(aud::load16(sampleBytes + 2 * i));
        if (n % 2 != 0) {
            samples[n] = samples[n - 1];
            ++n;
        }
        const std::size_t compSize = n / 2;
        if (!chunkFitsAudHeader(outTotal, n))
            frontend::fatal(run, "Output too large : " + names.outputName);

        aud::AudChunkHeader header;
        header.compSize = static_cast<std::uint16_t>(compSize);
        header.outSize = static_cast<std::uint16_t>(2 * n);
        header.id = aud::AUD_CHUNK_ID;
        aud::serializeAudChunkHeader(header, chunk);
        aud::encodeBlock(samples, n, state, chunk + aud::AUD_CHUNK_HEADER_SIZE);
        output.write(chunk, aud::AUD_CHUNK_HEADER_SIZE + compSize);
        outTotal += 2 * n;
        compTotal += aud::AUD_CHUNK_HEADER_SIZE + compSize;
    }

    output.seek(0);
    writeAudHeader(output, sound.sampleRate, static_cast<std::uint32_t>(compTotal),
                   static_cast<std::uint32_t>(outTotal));
    frontend::say(run, "Done.");
    frontend::closeFiles(run);
}

}  // namespace meristo
