/*
 * Gives fixed sentences for the reasons a WAV file is refused, and builds the warning for a data
 * chunk cut short.
 */
#include "toolrules/wav_messages.hpp"

namespace audkit {

std::string wavRefusalText(wav::WavRefusal refusal) {
    // Without a default label, compilers that check enum switches can point out a refusal added
    // later but not worded here.
    switch (refusal) {
        case wav::WavRefusal::NotAWavFile: return "not a WAV file";
        case wav::WavRefusal::NotRiffWave: return "not a RIFF WAVE file";
        case wav::WavRefusal::MissingFormatChunk: return "no format chunk right after \"WAVE\"";
        case wav::WavRefusal::NotPcm: return "only PCM WAV files are supported";
        case wav::WavRefusal::NotMono: return "only mono WAV files are supported";
        case wav::WavRefusal::Not16Bit: return "only 16-bit WAV files are supported";
        case wav::WavRefusal::RateAbove16Bits:
            return "only sample rates up to 65535 Hz are supported";
        case wav::WavRefusal::NoData: return "no data chunk in the WAV file";
        case wav::WavRefusal::MultipleBlocks:
            return "WAV files of several blocks (wavl) are not supported";
        case wav::WavRefusal::ChunkHeaderCut: return "the file ends inside a RIFF chunk header";
    }
    // Reached only by a value outside the cases above; it keeps the function returning a text for
    // any input.
    return "not a WAV file";
}

// Both counts are samples, not bytes, and are not compared here: the caller decides whether the
// warning applies.
std::string cutDataWarning(std::uint64_t declaredSamples, std::uint64_t heldSamples) {
    return "the data chunk declares " + std::to_string(declaredSamples) +
           " samples, the input held " + std::to_string(heldSamples);
}

}  // namespace audkit
