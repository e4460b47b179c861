#pragma once
// Building file images byte by byte in tests.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

struct ByteWriter {
    Bytes bytes;

    ByteWriter& u8(std::uint8_t v);
    ByteWriter& u16(std::uint16_t v);
    ByteWriter& u32(std::uint32_t v);
    ByteWriter& text(std::string_view s);
    ByteWriter& raw(const Bytes& b);
    ByteWriter& fill(std::size_t count, std::uint8_t value);
};

// One AUD chunk: its header and its codes.
struct AudChunk {
    std::uint16_t compSize;
    std::uint16_t outSize;
    Bytes codes;  // compSize bytes when empty: made up from the chunk's number
    std::uint32_t id = 0x0000DEAF;
};

// A whole AUD file; dataSize and outSize are computed unless given.
Bytes audFile(std::uint16_t sampleRate, const std::vector<AudChunk>& chunks,
              std::int64_t outSizeOverride = -1, std::uint8_t flags = 2, std::uint8_t type = 99);

// Deterministic code bytes for fixtures.
Bytes patternCodes(std::size_t count, std::uint32_t seed);

// A canonical 44-byte-header WAV of 16-bit mono PCM.
Bytes wavFile(std::uint32_t sampleRate, const std::vector<std::int16_t>& samples);

// Samples of a file image's PCM bytes, low byte first.
std::vector<std::int16_t> samplesOf(const Bytes& pcm, std::size_t offset);

}  // namespace testing_support
