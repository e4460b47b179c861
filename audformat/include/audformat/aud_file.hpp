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
#include "audformat/aud_records.hpp"
#include "audformat/audformat_export.h"

namespace aud {

// How decoding a file ended. Done: every chunk decoded. The refusals of the
// header (as checkAudHeader gives them) decode nothing. The chunk endings
// keep the PCM of every chunk before the one that ends the file.
enum class DecodeEnd : std::int32_t {
    Done = 0,
    NotAnAudFile,        // shorter than the 12-byte header
    WrongFileSize,       // the length is not 12 + dataSize
    NotValidAudFile,     // flags other than 0 and 2, or a type other than 1 and 99
    UnsupportedAudFile,  // a valid AUD file, but not 16-bit mono IMA ADPCM
    EmptyAud,            // no room for even one chunk header
    WrongChunkId,        // a chunk whose id is not AUD_CHUNK_ID
    ChunkTooLarge,       // a chunk whose outSize is above MAX_CHUNK_OUT_SIZE
    TruncatedChunk,      // a chunk header or its codes run past the end of the file
    OutputTooLarge,      // the next chunk's PCM would pass the limit (MAX_PCM_BYTES)
    NoMemory,            // the memory for the PCM could not be had
};

enum class DecodeWarningKind : std::int32_t {
    WrongChunkSize,   // a chunk whose outSize is below 4 x compSize, or odd: it is cut or filled
    WrongOutputSize,  // at the end: the PCM differs from the header's outSize
};

struct DecodeWarning {
    DecodeWarningKind kind = DecodeWarningKind::WrongChunkSize;
    std::uint64_t chunkOffset = 0;  // WrongChunkSize: where the chunk header is in the file
    std::uint16_t compSize = 0;     // WrongChunkSize: the chunk's sizes
    std::uint16_t outSize = 0;
    std::uint64_t pcmBytes = 0;  // WrongOutputSize: the PCM decoded (header.outSize announced)
};

struct DecodeResult {
    DecodeEnd end = DecodeEnd::Done;
    AudHeader header;  // as read; all zero when the file is shorter than it
    // The PCM of the chunks decoded, the concatenation of each chunk's
    // outSize bytes, as samples: sample i is PCM bytes 2i (low) and 2i + 1.
    // pcmBytes may be odd (a chunk of odd outSize); the last sample's high
    // byte is then not part of the PCM and is 0.
    std::vector<std::int16_t> samples;
    std::uint64_t pcmBytes = 0;
    std::vector<DecodeWarning> warnings;  // in the order the file gives them
};

// Decodes a whole AUD file. maxPcmBytes bounds the PCM (and so the memory) a
// file may decode to: a chunk that would pass it ends decoding with
// OutputTooLarge. At the default the bound is that of a WAV file's sizes, as
// for tolvane.
AUDFORMAT_EXPORT DecodeResult decodeFile(std::span<const std::uint8_t> file,
                                         std::uint64_t maxPcmBytes = MAX_PCM_BYTES) noexcept;

enum class EncodeEnd : std::int32_t {
    Done = 0,
    OutputTooLarge,  // the AUD header's 32-bit sizes cannot hold the file
    NoMemory,        // the memory for the file could not be had
};

struct EncodeResult {
    EncodeEnd end = EncodeEnd::Done;
    std::vector<std::uint8_t> file;  // the whole AUD file when Done, else empty
};

// Encodes samples into a whole AUD file of the given rate: the header with
// the real sizes, then one chunk per block of AUD_BLOCK_SAMPLES, through one
// running state from the initial one; an odd last block is made even by
// repeating its last sample. No samples give the header alone.
AUDFORMAT_EXPORT EncodeResult encodeFile(std::span<const std::int16_t> samples,
                                         std::uint16_t sampleRate) noexcept;

}  // namespace aud
