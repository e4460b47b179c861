#pragma once
// The two records of an AUD file: the 12-byte file header and the 8-byte
// header in front of every chunk of code bytes; and the records of the files
// this library writes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "audformat/status.hpp"

namespace aud {

inline constexpr std::uint32_t AUD_CHUNK_ID = 0x0000DEAF;
inline constexpr std::uint8_t AUD_TYPE_ADPCM = 99;
inline constexpr std::uint8_t AUD_FLAGS_MONO16 = 2;

inline constexpr std::size_t AUD_HEADER_SIZE = 12;
inline constexpr std::size_t AUD_CHUNK_HEADER_SIZE = 8;

struct AudHeader {
    std::uint16_t sampleRate = 0;
    std::uint32_t dataSize = 0;  // bytes after the header: all chunk headers and codes
    std::uint32_t outSize = 0;   // PCM bytes the whole file decodes to
    std::uint8_t flags = 0;
    std::uint8_t type = 0;

    friend bool operator==(const AudHeader&, const AudHeader&) = default;
};

struct AudChunkHeader {
    std::uint16_t compSize = 0;  // code bytes after this header
    std::uint16_t outSize = 0;   // PCM bytes this chunk stands for
    std::uint32_t id = 0;

    friend bool operator==(const AudChunkHeader&, const AudChunkHeader&) = default;
};

// Reads the record at the start of bytes into header; BufferTooShort, with
// header untouched, when bytes are shorter than it.
Status parseAudHeader(std::span<const std::uint8_t> bytes, AudHeader& header) noexcept;
Status parseAudChunkHeader(std::span<const std::uint8_t> bytes, AudChunkHeader& header) noexcept;

// Writes the record at the start of bytes; BufferTooShort, with nothing
// written, when bytes are shorter than it.
Status serializeAudHeader(const AudHeader& header, std::span<std::uint8_t> bytes) noexcept;
Status serializeAudChunkHeader(const AudChunkHeader& header,
                               std::span<std::uint8_t> bytes) noexcept;

// The pointer forms: the caller guarantees the record's size in bytes, so
// they cannot fail and give the record itself.
AudHeader parseAudHeader(const std::uint8_t* bytes) noexcept;
AudChunkHeader parseAudChunkHeader(const std::uint8_t* bytes) noexcept;
void serializeAudHeader(const AudHeader& header, std::uint8_t* bytes) noexcept;
void serializeAudChunkHeader(const AudChunkHeader& header, std::uint8_t* bytes) noexcept;

// ---- What this library writes ---------------------------------------------

// Samples encoded into one chunk. Every chunk but the last of a file holds a
// block of this many; the last holds the rest, made even (see encodeFile).
inline constexpr std::size_t AUD_BLOCK_SAMPLES = 1024;

// The header of a file of 16-bit mono IMA ADPCM: flags AUD_FLAGS_MONO16,
// type AUD_TYPE_ADPCM, and the given rate and sizes.
AudHeader makeAudHeader(std::uint16_t sampleRate, std::uint32_t dataSize,
                        std::uint32_t outSize) noexcept;

// The header of the chunk of a block of samples encoded: samples / 2 code
// bytes standing for 2 * samples bytes of PCM, into header. InvalidArgument,
// with header untouched, for an odd count (a chunk holds whole code bytes) or
// for more than MAX_CHUNK_OUT_SIZE / 2 samples, whose outSize readers refuse.
Status makeAudChunkHeader(std::size_t samples, AudChunkHeader& header) noexcept;

}  // namespace aud
