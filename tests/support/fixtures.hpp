#pragma once
// The byte builders of the test fixtures: AUD files, WAV files and RIFF
// chunks laid out field by field, little-endian, byte by byte. No test
// framework here, so that the fuzz seed and benchmark input generators link
// the same builders as the tests.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "audformat/status.hpp"

namespace testing_support {

// For a call that codes into room its caller made, from a state in range: a
// refusal is a fault of the caller, thrown as std::logic_error.
void mustBeOk(aud::Status status);

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

struct ByteWriter {
    Bytes bytes;

    ByteWriter& u8(std::uint8_t v);
    ByteWriter& u16(std::uint16_t v);
    ByteWriter& u32(std::uint32_t v);
    ByteWriter& text(std::string_view s);
    ByteWriter& raw(const Bytes& b);
    ByteWriter& fill(std::size_t count, std::uint8_t value);
};

// ---- Editing byte images ------------------------------------------------

Bytes joined(std::initializer_list<Bytes> parts);
// The first `length` bytes (or the bytes padded with zeros up to it).
Bytes withLength(Bytes bytes, std::size_t length);
Bytes withByte(Bytes bytes, std::size_t at, std::uint8_t value);
Samples firstOf(const Samples& samples, std::size_t count);
Samples slice(const Samples& samples, std::size_t from, std::size_t to);

// Writes bytes to path, creating or truncating the file; throws when it cannot.
void writeFile(const std::filesystem::path& path, const Bytes& bytes);
// The bytes of the file at path; throws when it cannot be read.
Bytes readFile(const std::filesystem::path& path);

// ---- AUD ----------------------------------------------------------------

// One AUD chunk: its header and its codes.
struct AudChunk {
    std::uint16_t compSize;
    std::uint16_t outSize;
    Bytes codes;  // compSize bytes when empty: made up from the chunk's number
    std::uint32_t id = 0x0000DEAF;
};

// Code bytes whose samples are known from the initial state:
// 77 77 06 08 decode to 11 41 104 240 494 528 497 525.
inline const Bytes KNOWN_CODES{0x77, 0x77, 0x06, 0x08};
inline const Samples KNOWN_SAMPLES{11, 41, 104, 240, 494, 528, 497, 525};

// Deterministic code bytes for fixtures.
Bytes patternCodes(std::size_t count, std::uint32_t seed);

// The AUD file's 12-byte header.
Bytes audHeader(std::uint16_t sampleRate, std::uint32_t dataSize, std::uint32_t outSize,
                std::uint8_t flags = 2, std::uint8_t type = 99);

// A chunk's 8-byte header.
Bytes audChunkHeader(std::uint16_t compSize, std::uint16_t outSize, std::uint32_t id = 0xDEAF);

// A whole AUD file; dataSize and outSize are computed unless given.
Bytes audFile(std::uint16_t sampleRate, const std::vector<AudChunk>& chunks,
              std::int64_t outSizeOverride = -1, std::uint8_t flags = 2, std::uint8_t type = 99);

// The code bytes audFile writes for chunks[index] (its own or the made-up ones).
Bytes chunkCodes(const std::vector<AudChunk>& chunks, std::size_t index);

// The samples of the given code bytes, decoded as one run from the initial state.
Samples decodeFromStart(const Bytes& codes);

// The whole WAV file that tolvane makes of audFile(sampleRate, chunks), for
// chunks it accepts (the right id, outSize at most 65520), built from the
// rules alone: the codes of all chunks decoded as one run from the initial
// state; each chunk gives the first outSize bytes of its own samples followed
// by copies of the last sample decoded so far (0 before any); the header's
// sizes are the sum of the outSizes.
Bytes expectedWavOf(std::uint16_t sampleRate, const std::vector<AudChunk>& chunks);

// The AUD chunks of samples encoded 1024 at a time through one running state;
// an odd last block is made even by repeating its last sample.
Bytes audChunks(const Samples& samples);

// The whole AUD file of samples: its header with the real sizes, then its chunks.
Bytes audFileOf(std::uint16_t sampleRate, const Samples& samples);

struct AudChunkSizes {
    std::uint16_t compSize;
    std::uint16_t outSize;
    friend bool operator==(const AudChunkSizes&, const AudChunkSizes&) = default;
};
// The sizes of every chunk of an AUD file image, in order.
std::vector<AudChunkSizes> chunkSizesOf(const Bytes& aud);

// ---- WAV and RIFF -------------------------------------------------------

// The canonical 44-byte header of 16-bit mono PCM, as tolvane writes it.
Bytes wavHeader(std::uint32_t sampleRate, std::uint32_t pcmBytes);

// Samples as PCM bytes, low byte first.
Bytes pcmOf(const Samples& samples);

// A canonical 44-byte-header WAV of 16-bit mono PCM.
Bytes wavFile(std::uint32_t sampleRate, const Samples& samples);

// Samples of a file image's PCM bytes from offset on, low byte first.
Samples samplesOf(const Bytes& pcm, std::size_t offset);

// One RIFF chunk: id, size (the body's unless declared), body, and a pad byte
// after a body of odd length.
Bytes riffChunk(std::string_view id, const Bytes& body,
                std::optional<std::uint32_t> declaredSize = std::nullopt);

// A "fmt " chunk of the given fields, with `extra` zero bytes after the first 16.
Bytes fmtChunk(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t sampleRate,
               std::uint16_t bitsPerSample, std::size_t extra = 0);
// The "fmt " chunk of 16-bit mono PCM at the given rate.
Bytes pcmFmtChunk(std::uint32_t sampleRate);

// "RIFF", the size of what follows, the form type, then the chunks.
Bytes riffFile(const std::vector<Bytes>& chunks, std::string_view form = "WAVE");

}  // namespace testing_support
