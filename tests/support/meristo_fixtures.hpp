#pragma once
// WAV inputs built chunk by chunk, the AUD files meristo should make of
// them, test signals, and running general tools that know nothing of AUD.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.hpp"
#include "support/expect.hpp"

namespace testing_support {

using Samples = std::vector<std::int16_t>;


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

// The AUD file's 12-byte header, flags 2 and type 99.
Bytes audHeader(std::uint16_t sampleRate, std::uint32_t dataSize, std::uint32_t outSize);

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

// A sine sweeping exponentially from `fromHz` to `toHz`.
Samples sweep(std::uint32_t sampleRate, double seconds, double fromHz, double toHz,
              double amplitude);
// Speech-like noise: low-passed noise under a syllable-rate envelope with pauses.
Samples speechLikeNoise(std::uint32_t sampleRate, double seconds, std::uint32_t seed);

// Signal-to-noise ratio of `actual` against `reference`, in dB, over the
// reference's length.
double snrDb(const Samples& reference, const Samples& actual);

// Whether a program of that name is on the PATH.
bool toolAvailable(const std::string& name);
// Runs a shell command in directory, output discarded; returns its exit status.
int runShell(const std::filesystem::path& directory, const std::string& command);

}  // namespace testing_support
