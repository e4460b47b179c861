// Encodes 1024 samples of a tone into one AUD chunk with the audformat
// library's chunk calls and decodes the chunk again.
#include <audformat/adpcm_decode.hpp>
#include <audformat/adpcm_encode.hpp>
#include <audformat/aud_records.hpp>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <span>
#include <vector>

int main() {
    // 1024 samples of a 440 Hz tone at 22050 Hz.
    std::vector<std::int16_t> tone(1024);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(
            8000 * std::sin(2 * std::numbers::pi * 440 * double(i) / 22050));

    // Encode them into one AUD chunk: its 8-byte header, then 512 code bytes.
    std::vector<std::uint8_t> chunk(aud::AUD_CHUNK_HEADER_SIZE + tone.size() / 2);
    const std::span<std::uint8_t> bytes(chunk);
    aud::AudChunkHeader made;
    if (aud::makeAudChunkHeader(tone.size(), made) != aud::Status::Ok ||
        aud::serializeAudChunkHeader(made, bytes) != aud::Status::Ok)
        return 1;
    aud::AdpcmState encoder;  // one state runs through all chunks of a file
    if (aud::encodeBlock(tone, encoder, bytes.subspan(aud::AUD_CHUNK_HEADER_SIZE)) !=
        aud::Status::Ok)
        return 1;

    // Decode the chunk again.
    aud::AudChunkHeader header;
    if (aud::parseAudChunkHeader(bytes, header) != aud::Status::Ok) return 1;
    std::vector<std::int16_t> samples(2 * std::size_t{header.compSize});
    aud::AdpcmState decoder;
    if (aud::decodeChunk(bytes.subspan(aud::AUD_CHUNK_HEADER_SIZE, header.compSize), decoder,
                         samples) != aud::Status::Ok)
        return 1;
    std::printf("sample 1000: %d -> %d; states agree: %s\n", tone[1000], samples[1000],
                encoder == decoder ? "yes" : "no");
}
