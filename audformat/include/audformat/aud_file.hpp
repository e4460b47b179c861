#pragma once
// A whole AUD file in memory: decoded to its PCM, or encoded from samples,
// with exactly the result of tolvane and meristo (the same PCM bytes, the
// same AUD bytes, the same warnings and the same place where a broken file
// stops), as values and with no I/O.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audformat/aud_limits.hpp"
#include "audformat/aud_reader.hpp"
#include "audformat/aud_records.hpp"
#include "audformat/status.hpp"

namespace aud {

// How decoding a file ended (end): Ok when every chunk was decoded; a header
// refusal (as AudReader gives it) with nothing decoded; a chunk ending with the
// PCM of every chunk before the one that ends the file; NoMemory with nothing.
struct DecodeResult {
    Status end = Status::Ok;
    AudHeader header;  // as read; all zero when the file is shorter than it
    // The PCM of the chunks decoded, the concatenation of each chunk's
    // outSize bytes, as samples: sample i is PCM bytes 2i (low) and 2i + 1.
    // pcmBytes may be odd (a chunk of odd outSize); the last sample's high
    // byte is then not part of the PCM and is 0.
    std::vector<std::int16_t> samples;
    std::uint64_t pcmBytes = 0;
    std::vector<DecodeWarning> warnings;  // in the order the file gives them
};

// Decodes a whole AUD file, through AudReader over memory. maxPcmBytes
// bounds the PCM (and so the memory) a file may decode to: a chunk that would
// pass it ends decoding with OutputTooLarge. At the default the bound is that of a WAV file's sizes, as
// for tolvane.
DecodeResult decodeFile(std::span<const std::uint8_t> file,
                        std::uint64_t maxPcmBytes = MAX_PCM_BYTES) noexcept;

// How encoding ended (end): Ok; OutputTooLarge when the AUD header's 32-bit
// sizes cannot hold the file; NoMemory when the memory for it could not be had.
struct EncodeResult {
    Status end = Status::Ok;
    std::vector<std::uint8_t> file;  // the whole AUD file when Ok, else empty
};

// Encodes samples into a whole AUD file of the given rate, through
// AudWriter: the header with the real sizes, then one chunk per block of AUD_BLOCK_SAMPLES, through one
// running state from the initial one; an odd last block is made even by
// repeating its last sample. No samples give the header alone.
EncodeResult encodeFile(std::span<const std::int16_t> samples, std::uint16_t sampleRate) noexcept;

}  // namespace aud
