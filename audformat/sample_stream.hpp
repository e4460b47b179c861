#pragma once
// A reader's PCM as whole samples in the form a caller keeps them, many chunks
// a call: for callers that want samples, not chunks (the C call
// aud_reader_read, and through it the Python package). The PCM of a file is
// the concatenation of its chunks' outSize bytes, read as little-endian
// samples; a chunk of odd outSize leaves a byte that the next chunk's first
// byte completes, so whole samples are cut from the bytes here, not from the
// chunks. Private to the library.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "audformat/aud_reader.hpp"

namespace aud {

enum class SampleForm {
    Skip,     // decoded and counted, not kept
    Int16,    // the samples
    Int32,    // the samples times 65536: the full 32-bit scale
    Float32,  // the samples / 32768: -1.0 to 1.0 - 1/32768
    Float64,
};

// The bytes decoded and not yet given: the rest of a chunk that did not fit,
// and the odd byte a chunk of odd outSize left.
struct PendingPcm {
    std::unique_ptr<std::uint8_t[]> bytes;  // room for a carried byte and a chunk's PCM
    std::size_t from = 0;
    std::size_t to = 0;
    // The chunk after a size warning decodes its codes to more than its
    // outSize (or to an odd count): it is decoded in the reader's own memory,
    // so that the caller's is written only where samples are given.
    bool misSized = false;
    bool empty() const noexcept { return from == to; }
};

struct SampleRead {
    std::size_t samples = 0;  // written to out, or skipped
    // The event it stopped at: NeedInput, Header, Warning or End as the
    // reader gave it; a Pcm of no other field when out was filled (the rest
    // pending).
    AudStep stop;
    Status status = Status::Ok;  // NoMemory, nothing taken: no room for what waits
};

// Goes on through the reader's events, giving the samples of chunk after
// chunk to out (room for maxSamples in form; none for Skip), pending bytes
// first, until out is full or an event other than a chunk's PCM. At the end
// of the stream a byte still pending is no sample and is dropped.
SampleRead readSamples(AudReader& reader, PendingPcm& pending, SampleForm form, void* out,
                       std::size_t maxSamples, std::uint64_t& chunks) noexcept;

}  // namespace aud
