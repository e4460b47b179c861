#pragma once
// The RIFF structure of a WAV file as far as its "data" chunk: "RIFF", a size,
// "WAVE", the "fmt " chunk that must come first, then any chunks up to "data".

#include <cstdint>
#include <string>

#include "frontend/files.hpp"
#include "frontend/run.hpp"

namespace meristo {

inline constexpr std::size_t FMT_BLOCK_SIZE = 24;
inline constexpr std::size_t RIFF_CHUNK_HEADER_SIZE = 8;
// Shorter files are not taken for WAV files at all.
inline constexpr std::uint64_t WAV_MIN_LENGTH = 42;

struct FmtBlock {
    std::uint32_t id = 0;  // the four id bytes, first byte lowest
    std::uint32_t size = 0;
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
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

FmtBlock parseFmtBlock(const std::uint8_t* bytes);
RiffChunkHeader parseRiffChunkHeader(const std::uint8_t* bytes);

struct WavSound {
    std::uint16_t sampleRate = 0;
    std::uint32_t dataSize = 0;  // as declared by the "data" chunk
};

// Checks the input's RIFF prefix and format, walks to the "data" chunk and
// leaves the input at its first sample. Every refusal ends in a fatal message.
WavSound findWavSound(frontend::Run& run, frontend::InputFile& input, const std::string& inputName);

}  // namespace meristo
