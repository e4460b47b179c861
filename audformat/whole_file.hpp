#pragma once
// Whole files in memory as loops on the one reader and writer, shared by the
// C++ calls of aud_file.hpp and the C calls of audformat.h, which keep their
// results in memory of their own kinds. Private to the library.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#include "audformat/aud_reader.hpp"
#include "audformat/aud_writer.hpp"

namespace aud {

// What a whole file gives, found by the walk alone: its ending, its header,
// the PCM it decodes to and the warnings it gives.
struct FileWalk {
    Status end = Status::Ok;
    AudHeader header;
    std::uint64_t pcmBytes = 0;
    std::uint64_t warnings = 0;
};

FileWalk walkFile(std::span<const std::uint8_t> file, std::uint64_t maxPcmBytes) noexcept;

// Decodes the file into pcm, which has room for the walk's pcmBytes rounded up
// to even, straight where a chunk's decoding fits; an odd PCM ends in a zero
// byte. Every warning goes to onWarning, in order. Returns the ending.
template <typename OnWarning>
Status decodeFileInto(std::span<const std::uint8_t> file, std::uint64_t maxPcmBytes,
                      std::span<std::uint8_t> pcm, OnWarning onWarning) noexcept {
    AudReaderOptions options;
    options.fileLength = file.size();
    options.maxPcmBytes = maxPcmBytes;
    AudReader reader(options);
    if (const Status fed = reader.feed(file); fed != Status::Ok) return fed;
    reader.endInput();
    std::size_t at = 0;
    bool ownRoom = false;  // the chunk needs more room than is left: the reader's, then a copy
    for (;;) {
        const AudStep step = reader.next(ownRoom ? std::span<std::uint8_t>{} : pcm.subspan(at));
        ownRoom = false;
        switch (step.event) {
            case AudEvent::NeedRoom: ownRoom = true; break;
            case AudEvent::Warning: onWarning(step.warning); break;
            case AudEvent::Pcm:
                if (step.pcm.data() != pcm.data() + at && !step.pcm.empty())
                    std::memcpy(pcm.data() + at, step.pcm.data(), step.pcm.size());
                at += step.pcm.size();
                break;
            case AudEvent::End:
                if (at % 2 != 0) pcm[at] = 0;
                return step.status;
            case AudEvent::NeedInput:
            case AudEvent::Header: break;
        }
    }
}

// How a whole-file decode ended: the walk's findings, the ending, and whether
// the memory of the result was had and the file decoded into it.
struct WholeDecode {
    FileWalk walk;
    Status end = Status::Ok;
    bool decoded = false;
};

// The one whole-file decode under the C++ and the C call, which keep the
// result in memory of their own kinds. The file is walked once without
// decoding, to learn the exact PCM and the warnings; then
// result.allocate(samples, warnings) gets exactly that room (false: no
// memory), result.pcm() gives it as bytes, and the file is decoded straight
// into it, each warning going to result.warning. The samples are then made
// native: PCM bytes are little-endian. maxPcmBytes bounds the PCM, and on a
// host of 32-bit sizes also what its memory can address.
template <typename Result>
WholeDecode decodeWhole(std::span<const std::uint8_t> file, std::uint64_t maxPcmBytes,
                        Result& result) noexcept {
    maxPcmBytes = std::min<std::uint64_t>(maxPcmBytes, std::numeric_limits<std::size_t>::max() / 4);
    WholeDecode d;
    d.walk = walkFile(file, maxPcmBytes);
    d.end = d.walk.end;
    if (isHeaderRefusal(d.end) || d.end == Status::NoMemory) return d;
    const std::uint64_t samples = (d.walk.pcmBytes + 1) / 2;
    if (!result.allocate(samples, d.walk.warnings)) {
        d.end = Status::NoMemory;
        return d;
    }
    const std::span<std::uint8_t> pcm = result.pcm();
    d.end =
        decodeFileInto(file, maxPcmBytes, pcm, [&](const DecodeWarning& w) { result.warning(w); });
    d.decoded = true;
    if constexpr (std::endian::native != std::endian::little) {
        for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) std::swap(pcm[i], pcm[i + 1]);
    }
    return d;
}

// Encodes samples into out, which has room for audFileBytesFor(samples.size());
// Ok, or NoMemory.
Status encodeFileInto(std::span<const std::int16_t> samples, std::uint16_t sampleRate,
                      std::span<std::uint8_t> out) noexcept;

}  // namespace aud
