// Decodes one AUD chunk held in memory through the installed audformat library
// and describes its header, its samples and the state after it.
#include "chunk_report.hpp"

#include <cstdint>
#include <cstdio>

#include <audformat/adpcm_decode.hpp>
#include <audformat/aud_records.hpp>

std::string chunkReport() {
    // A chunk of one code byte that stands for two samples (4 PCM bytes).
    const std::uint8_t chunk[] = {0x01, 0x00, 0x04, 0x00, 0xAF, 0xDE, 0x00, 0x00, 0x77};

    const aud::AudChunkHeader header = aud::parseAudChunkHeader(chunk);
    if (header.id != aud::AUD_CHUNK_ID) return "not an AUD chunk";
    aud::AdpcmState state;
    std::int16_t samples[2];
    if (aud::decodeChunk(chunk + aud::AUD_CHUNK_HEADER_SIZE, header.compSize, state, samples) !=
        aud::Status::Ok)
        return "not decoded";

    char text[96];
    std::snprintf(text, sizeof text, "chunk %u->%u samples %d %d state %d %d",
                  unsigned{header.compSize}, unsigned{header.outSize}, samples[0], samples[1],
                  int{state.stepIndex}, int{state.predictor});
    return text;
}
