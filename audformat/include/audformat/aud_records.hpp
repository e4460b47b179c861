#pragma once
// The two records of an AUD file: the 12-byte file header and the 8-byte
// header in front of every chunk of code bytes.

#include <cstddef>
#include <cstdint>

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
};

struct AudChunkHeader {
    std::uint16_t compSize = 0;  // code bytes after this header
    std::uint16_t outSize = 0;   // PCM bytes this chunk stands for
    std::uint32_t id = 0;
};

AudHeader parseAudHeader(const std::uint8_t* bytes);
void serializeAudHeader(const AudHeader& header, std::uint8_t* bytes);

AudChunkHeader parseAudChunkHeader(const std::uint8_t* bytes);
void serializeAudChunkHeader(const AudChunkHeader& header, std::uint8_t* bytes);

}  // namespace aud
