#pragma once
// The records of a WAV file's RIFF structure as far as its "data" chunk:
// the 12-byte prefix "RIFF", a size, "WAVE"; the 24 bytes of the "fmt "
// chunk that must come first; the 8-byte header of every chunk.

#include <cstddef>
#include <cstdint>

namespace wav {

inline constexpr std::size_t RIFF_PREFIX_SIZE = 12;
inline constexpr std::size_t FMT_BLOCK_SIZE = 24;
inline constexpr std::size_t RIFF_CHUNK_HEADER_SIZE = 8;

struct RiffPrefix {
    std::uint32_t riffId = 0;  // the four id bytes, first byte lowest
    std::uint32_t riffSize = 0;
    std::uint32_t formType = 0;
};

struct FmtBlock {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;

    friend bool operator==(const FmtBlock&, const FmtBlock&) = default;
};

struct RiffChunkHeader {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
};

// The chunk id of four characters, as the value its bytes read as.
constexpr std::uint32_t fourcc(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

RiffPrefix parseRiffPrefix(const std::uint8_t* bytes);
FmtBlock parseFmtBlock(const std::uint8_t* bytes);
RiffChunkHeader parseRiffChunkHeader(const std::uint8_t* bytes);

}  // namespace wav
