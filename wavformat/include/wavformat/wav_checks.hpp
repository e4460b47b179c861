#pragma once
// The rules a WAV file must pass before meristo writes anything, apart from
// reading the file: each check takes what the walk has read and names the
// first rule broken, or none. The one walk, wav::RiffReader
// (riff_reader.hpp), applies them in the order of WavRefusal, which decides
// what a file that breaks several gives.

#include <cstdint>
#include <optional>

#include "wavformat/riff_records.hpp"

namespace wav {

// Shorter files are not taken for WAV files at all.
inline constexpr std::uint64_t WAV_MIN_LENGTH = 42;

enum class WavRefusal {
    NotAWavFile,         // shorter than WAV_MIN_LENGTH, or no "RIFF" at its start
    NotRiffWave,         // a RIFF file of another form than "WAVE"
    MissingFormatChunk,  // the chunk after "WAVE" is not "fmt "
    NotPcm,              // a format tag other than 1
    NotMono,             // other than one channel
    Not16Bit,            // other than 16 bits per sample
    RateAbove16Bits,     // a sample rate the AUD header's 16 bits cannot hold
    NoData,              // the chunks end without a "data" chunk
    MultipleBlocks,      // a "wavl" list where the samples should be
    ChunkHeaderCut,      // the input ends inside a chunk header (a read that comes short)
};

std::optional<WavRefusal> checkWavLength(std::uint64_t fileLength);
// The "RIFF" id first, then the "WAVE" form.
std::optional<WavRefusal> checkRiffPrefix(const RiffPrefix& prefix);
// The id, then format tag, channels, bits per sample and sample rate.
std::optional<WavRefusal> checkFmtBlock(const FmtBlock& fmt);

// Whether the walk stops at this chunk ("data" or "wavl") rather than skip it.
bool endsRiffWalk(const RiffChunkHeader& chunk);
// After a chunk is skipped: the next chunk header must start before the end.
std::optional<WavRefusal> checkNextChunkStart(std::uint64_t nextStart, std::uint64_t fileLength);
// The chunk the walk stopped at must be "data".
std::optional<WavRefusal> checkSoundChunk(const RiffChunkHeader& chunk);

}  // namespace wav
