/*
 * Tests what RiffReader has read at each stage of its walk, in functions without state that return
 * a refusal, or nullopt to go on. Within a function the first failing test wins, so a stereo 8-bit
 * file gives NotMono, not Not16Bit.
 */
#include "wavformat/wav_checks.hpp"

namespace wav {

std::optional<WavRefusal> checkWavLength(std::uint64_t fileLength) {
    if (fileLength < WAV_MIN_LENGTH) return WavRefusal::NotAWavFile;
    return std::nullopt;
}

std::optional<WavRefusal> checkRiffPrefix(const RiffPrefix& prefix) {
    if (prefix.riffId != fourcc("RIFF")) return WavRefusal::NotAWavFile;
    // The RIFF size says nothing the walk relies on.
    if (prefix.formType != fourcc("WAVE")) return WavRefusal::NotRiffWave;
    return std::nullopt;
}

std::optional<WavRefusal> checkFmtBlock(const FmtBlock& fmt) {
    if (fmt.id != fourcc("fmt ")) return WavRefusal::MissingFormatChunk;
    if (fmt.formatTag != 1) return WavRefusal::NotPcm;
    if (fmt.channels != 1) return WavRefusal::NotMono;
    if (fmt.bitsPerSample != 16) return WavRefusal::Not16Bit;
    if (fmt.sampleRate > 0xFFFF) return WavRefusal::RateAbove16Bits;
    return std::nullopt;
}

bool endsRiffWalk(const RiffChunkHeader& chunk) {
    return chunk.id == fourcc("data") || chunk.id == fourcc("wavl");
}

std::optional<WavRefusal> checkNextChunkStart(std::uint64_t nextStart, std::uint64_t fileLength) {
    // A start equal to the length leaves no byte for a header, so the chunks count as ended.
    if (nextStart >= fileLength) return WavRefusal::NoData;
    return std::nullopt;
}

std::optional<WavRefusal> checkSoundChunk(const RiffChunkHeader& chunk) {
    // Relies on endsRiffWalk() having accepted the chunk: an id other than "wavl" is then "data".
    if (chunk.id == fourcc("wavl")) return WavRefusal::MultipleBlocks;
    return std::nullopt;
}

}  // namespace wav
