/*
 * Decides which WAV files are taken, one rule set for each step of the header walk, and words the
 * refusals. The checks read no file and end no run: they return a refusal or nothing, and the
 * caller turns a refusal into its message. What passes is 16-bit mono PCM with its samples in a
 * single data chunk.
 */
#include "meristo/wav_format_checks.hpp"

namespace meristo {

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

// The first rule broken names the refusal, so the order matters: a stereo 8-bit file is refused as
// not mono. The id comes first, since the other fields mean nothing in another chunk.
std::optional<WavRefusal> checkFmtBlock(const FmtBlock& fmt) {
    if (fmt.id != fourcc("fmt ")) return WavRefusal::MissingFormatChunk;
    if (fmt.formatTag != 1) return WavRefusal::NotPcm;
    if (fmt.channels != 1) return WavRefusal::NotMono;
    if (fmt.bitsPerSample != 16) return WavRefusal::Not16Bit;
    if (fmt.sampleRate > 0xFFFF) return WavRefusal::RateAbove16Bits;
    return std::nullopt;
}

// A wavl list stops the walk too, though it is refused: stepping over it would end in a misleading
// "no data" or find a later chunk.
bool endsRiffWalk(const RiffChunkHeader& chunk) {
    return chunk.id == fourcc("data") || chunk.id == fourcc("wavl");
}

std::optional<WavRefusal> checkNextChunkStart(std::uint64_t nextStart, std::uint64_t fileLength) {
    // A chunk starting exactly at the end has no header left to read, hence >= and not >.
    if (nextStart >= fileLength) return WavRefusal::NoData;
    return std::nullopt;
}

std::optional<WavRefusal> checkSoundChunk(const RiffChunkHeader& chunk) {
    if (chunk.id == fourcc("wavl")) return WavRefusal::MultipleBlocks;
    return std::nullopt;
}

std::string wavRefusalMessage(WavRefusal refusal, std::string_view inputName) {
    const std::string name(inputName);
    switch (refusal) {
        case WavRefusal::NotAWavFile: return "Not a WAV file : " + name;
        case WavRefusal::NotRiffWave: return "Not a RIFF WAVE file : " + name;
        case WavRefusal::MissingFormatChunk: return "Error in WAV file : missing format chunk !";
        case WavRefusal::NotPcm: return "Error : Only PCM wave files supported !";
        case WavRefusal::NotMono: return "Error : Only mono wave files supported !";
        case WavRefusal::Not16Bit: return "Error : Only 16-bit wave files supported !";
        case WavRefusal::RateAbove16Bits:
            return "Error : Only sample rates up to 65535 Hz supported !";
        case WavRefusal::NoData: return "Error : No data in wave file !";
        case WavRefusal::MultipleBlocks:
            return "Error : multiple blocks in wave file not supported !";
    }
    return "Not a WAV file : " + name;  // not reached: the switch names every refusal
}

}  // namespace meristo
