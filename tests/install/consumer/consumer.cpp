// Decodes one AUD chunk held in memory through the installed audformat library
// and prints its header, its samples and the state after it.
#include <cstdint>
#include <cstdio>

#include <audformat/adpcm_decode.hpp>
#include <audformat/aud_records.hpp>

int main() {
    // A chunk of one code byte that stands for two samples (4 PCM bytes).
    const std::uint8_t chunk[] = {0x01, 0x00, 0x04, 0x00, 0xAF, 0xDE, 0x00, 0x00, 0x77};

    const aud::AudChunkHeader header = aud::parseAudChunkHeader(chunk);
    if (header.id != aud::AUD_CHUNK_ID) {
        std::puts("not an AUD chunk");
        return 1;
    }
    aud::AdpcmState state;
    std::int16_t samples[2];
    aud::decodeChunk(chunk + aud::AUD_CHUNK_HEADER_SIZE, header.compSize, state, samples);

    std::printf("chunk %u->%u samples %d %d state %d %d\n", unsigned{header.compSize},
                unsigned{header.outSize}, samples[0], samples[1], int{state.stepIndex},
                int{state.predictor});
    return 0;
}
