#pragma once
// Whole files in memory as loops on the one reader and writer, shared by the
// C++ calls of aud_file.hpp and the C calls of audformat.h, which keep their
// results in memory of their own kinds. Private to the library.

#include <cstdint>
#include <cstring>
#include <span>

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
    reader.feed(file);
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

// Encodes samples into out, which has room for audFileBytesFor(samples.size());
// Ok, or NoMemory.
Status encodeFileInto(std::span<const std::int16_t> samples, std::uint16_t sampleRate,
                      std::span<std::uint8_t> out) noexcept;

}  // namespace aud
