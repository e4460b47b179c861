#include "meristo/wav_messages.hpp"

namespace meristo {

using wav::WavRefusal;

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
        // meristo reads every byte the walk asks for with a read that must
        // not come short (the runtime error report), so the walk never sees
        // a cut header; this is the nearest of its words.
        case WavRefusal::ChunkHeaderCut: return "Error: Unexpected end of file !";
    }
    return "Not a WAV file : " + name;  // not reached: the switch names every refusal
}

}  // namespace meristo
