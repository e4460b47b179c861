/*
 * Handles whole files in memory on top of the streaming reader and writer. Decoding hands
 * decodeWhole a small adapter that owns the result's storage, while encoding sizes the file first
 * and then drains the writer into it. Failures come back as a status in the result, including a
 * failed allocation of the result's buffers.
 */
#include "audformat/aud_file.hpp"

#include <algorithm>
#include <new>

#include "whole_file.hpp"

namespace aud {

FileWalk walkFile(std::span<const std::uint8_t> file, std::uint64_t maxPcmBytes) noexcept {
    AudReaderOptions options;
    options.fileLength = file.size();
    options.maxPcmBytes = maxPcmBytes;
    options.decode = false;
    AudReader reader(options);
    FileWalk walk;
    if (const Status fed = reader.feed(file); fed != Status::Ok) {
        walk.end = fed;
        return walk;
    }
    reader.endInput();
    // The whole file is already fed, so ending the input here makes the reader finish instead of
    // asking for more, and the loop below reaches End.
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
    // Rounds up to whole blocks, so one sample more than a block gives two blocks, capped at the
    // default window. No samples would give 0, hence the one-block minimum below.
    options.windowSamples = static_cast<std::size_t>(
        std::min<std::uint64_t>(DEFAULT_WRITER_WINDOW, (samples.size() + AUD_BLOCK_SAMPLES - 1) /
                                                           AUD_BLOCK_SAMPLES * AUD_BLOCK_SAMPLES));
    if (options.windowSamples == 0) options.windowSamples = AUD_BLOCK_SAMPLES;
    const auto writer = AudWriter::create(options);
    if (!writer) return Status::NoMemory;
    std::size_t at = AUD_HEADER_SIZE;
    // add may accept only part of what is left; take then empties the writer's output so that the
    // next add can go on.
    for (std::size_t given = 0;;) {
        given += writer->add(samples.subspan(given));
        at += writer->take(out.subspan(at));
        if (given == samples.size() || writer->status() != Status::Ok) break;
    }
    writer->finish();
    at += writer->take(out.subspan(at));
    serializeAudHeader(writer->header(), out.data());  // out holds the whole file
    return writer->status();
}

DecodeResult decodeFile(std::span<const std::uint8_t> file, std::uint64_t maxPcmBytes) noexcept {
    DecodeResult r;
    struct Room {
        DecodeResult& r;
        bool allocate(std::uint64_t samples, std::uint64_t warnings) {
            try {
                r.samples.resize(static_cast<std::size_t>(samples));
                // Reserving here keeps the later push_back calls from allocating, as long as they
                // stay within the announced count; an exception there would leave a noexcept
                // function.
                r.warnings.reserve(static_cast<std::size_t>(warnings));
                return true;
            } catch (const std::bad_alloc&) {
                r.samples = {};
                r.warnings = {};
                return false;
            }
        }
        std::span<std::uint8_t> pcm() {
            return {reinterpret_cast<std::uint8_t*>(r.samples.data()), 2 * r.samples.size()};
        }
        void warning(const DecodeWarning& w) { r.warnings.push_back(w); }
    } room{r};
    const WholeDecode d = decodeWhole(file, maxPcmBytes, room);
    r.header = d.walk.header;
    r.end = d.end;
    if (d.decoded) r.pcmBytes = d.walk.pcmBytes;
    return r;
}

EncodeResult encodeFile(std::span<const std::int16_t> samples, std::uint16_t sampleRate) noexcept {
    EncodeResult r;
    // Sizes that no header can describe are refused before any memory is requested.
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
    // A failed encode leaves an empty file, never a partial one.
    if (r.end != Status::Ok) r.file = {};
    return r;
}

}  // namespace aud
