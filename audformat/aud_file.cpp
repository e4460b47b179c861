/*
 * Decodes and encodes whole files in memory, on top of the streaming reader and writer. Decoding
 * passes over the bytes twice: a walk without decoding finds the PCM size, the warning count and
 * the ending, then the samples are decoded into memory of that size. Encoding sizes the file
 * first, then streams the samples through a writer into it.
 */
#include "audformat/aud_file.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

#include "whole_file.hpp"

namespace aud {

// The input is fed before it is ended, since the reader refuses bytes after that. With it ended
// and decoding off, no step waits for bytes or room, so the loop reaches End.
FileWalk walkFile(std::span<const std::uint8_t> file, std::uint64_t maxPcmBytes) noexcept {
    AudReaderOptions options;
    options.fileLength = file.size();
    options.maxPcmBytes = maxPcmBytes;
    options.decode = false;
    AudReader reader(options);
    reader.feed(file);
    reader.endInput();
    FileWalk walk;
    for (;;) {
        const AudStep step = reader.next();
        if (step.event == AudEvent::Warning) ++walk.warnings;
        if (step.event == AudEvent::End) {
            walk.end = step.status;
            break;
        }
    }
    walk.header = reader.header();
    walk.pcmBytes = reader.pcmBytes();
    return walk;
}

Status encodeFileInto(std::span<const std::int16_t> samples, std::uint16_t sampleRate,
                      std::span<std::uint8_t> out) noexcept {
    AudWriterOptions options;
    options.sampleRate = sampleRate;
    options.expectedSamples = samples.size();
    // The sample count rounded up to whole blocks, at most the default: one sample more than a
    // block makes two blocks.
    options.windowSamples = static_cast<std::size_t>(
        std::min<std::uint64_t>(DEFAULT_WRITER_WINDOW, (samples.size() + AUD_BLOCK_SAMPLES - 1) /
                                                           AUD_BLOCK_SAMPLES * AUD_BLOCK_SAMPLES));
    if (options.windowSamples == 0) options.windowSamples = AUD_BLOCK_SAMPLES;
    const auto writer = AudWriter::create(options);
    if (!writer) return Status::NoMemory;
    // The header's place is skipped here and filled last, from the writer after finish().
    std::size_t at = AUD_HEADER_SIZE;
    for (std::size_t given = 0;;) {
        given += writer->add(samples.subspan(given));
        at += writer->take(out.subspan(at));
        if (given == samples.size() || writer->status() != Status::Ok) break;
    }
    writer->finish();
    at += writer->take(out.subspan(at));
    serializeAudHeader(writer->header(), out);
    return writer->status();
}

DecodeResult decodeFile(std::span<const std::uint8_t> file, std::uint64_t maxPcmBytes) noexcept {
    // On a host of 32-bit sizes, no bound beyond what its memory can address.
    maxPcmBytes = std::min<std::uint64_t>(maxPcmBytes, std::numeric_limits<std::size_t>::max() / 4);
    DecodeResult r;
    const FileWalk walk = walkFile(file, maxPcmBytes);
    r.header = walk.header;
    r.end = walk.end;
    // Other endings, such as a truncated chunk, go on, so the samples before the fault are still
    // returned.
    if (isHeaderRefusal(walk.end) || walk.end == Status::NoMemory) return r;
    try {
        // Exactly the memory of the result: the walk told its size.
        r.samples.resize(static_cast<std::size_t>((walk.pcmBytes + 1) / 2));
        // Reserved inside the try so that push_back below need not allocate: an exception there
        // would terminate, as the function is noexcept.
        r.warnings.reserve(static_cast<std::size_t>(walk.warnings));
    } catch (const std::bad_alloc&) {
        r.end = Status::NoMemory;
        r.samples = {};
        r.warnings = {};
        return r;
    }
    const std::span<std::uint8_t> pcm(reinterpret_cast<std::uint8_t*>(r.samples.data()),
                                      2 * r.samples.size());
    r.end = decodeFileInto(file, maxPcmBytes, pcm,
                           [&](const DecodeWarning& w) { r.warnings.push_back(w); });
    r.pcmBytes = walk.pcmBytes;
    // The PCM bytes are little-endian, so a big-endian host swaps them: 0x3412 becomes 0x1234.
    if constexpr (std::endian::native != std::endian::little) {
        for (std::int16_t& s : r.samples) {
            const auto u = static_cast<std::uint16_t>(s);
            s = static_cast<std::int16_t>(static_cast<std::uint16_t>(u << 8 | u >> 8));
        }
    }
    return r;
}

EncodeResult encodeFile(std::span<const std::int16_t> samples, std::uint16_t sampleRate) noexcept {
    EncodeResult r;
    if (AudHeader header; audHeaderFor(sampleRate, samples.size(), header) != Status::Ok) {
        r.end = Status::OutputTooLarge;
        return r;
    }
    try {
        r.file.resize(static_cast<std::size_t>(audFileBytesFor(samples.size())));
    } catch (const std::bad_alloc&) {
        r.end = Status::NoMemory;
        return r;
    }
    r.end = encodeFileInto(samples, sampleRate, r.file);
    // A failed encoding returns no bytes, not a partial file.
    if (r.end != Status::Ok) r.file = {};
    return r;
}

}  // namespace aud
