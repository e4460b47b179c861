#include "audformat/aud_records.hpp"

#include "audformat/aud_limits.hpp"
#include "audformat/byte_order.hpp"

namespace aud {

std::optional<AudHeader> parseAudHeader(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() < AUD_HEADER_SIZE) return std::nullopt;
    AudHeader h;
    h.sampleRate = load16(&bytes[0]);
    h.dataSize = load32(&bytes[2]);
    h.outSize = load32(&bytes[6]);
    h.flags = bytes[10];
    h.type = bytes[11];
    return h;
}

bool serializeAudHeader(const AudHeader& header, std::span<std::uint8_t> bytes) noexcept {
    if (bytes.size() < AUD_HEADER_SIZE) return false;
    store16(&bytes[0], header.sampleRate);
    store32(&bytes[2], header.dataSize);
    store32(&bytes[6], header.outSize);
    bytes[10] = header.flags;
    bytes[11] = header.type;
    return true;
}

std::optional<AudChunkHeader> parseAudChunkHeader(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() < AUD_CHUNK_HEADER_SIZE) return std::nullopt;
    AudChunkHeader h;
    h.compSize = load16(&bytes[0]);
    h.outSize = load16(&bytes[2]);
    h.id = load32(&bytes[4]);
    return h;
}

bool serializeAudChunkHeader(const AudChunkHeader& header, std::span<std::uint8_t> bytes) noexcept {
    if (bytes.size() < AUD_CHUNK_HEADER_SIZE) return false;
    store16(&bytes[0], header.compSize);
    store16(&bytes[2], header.outSize);
    store32(&bytes[4], header.id);
    return true;
}

AudHeader makeAudHeader(std::uint16_t sampleRate, std::uint32_t dataSize,
                        std::uint32_t outSize) noexcept {
    AudHeader header;
    header.sampleRate = sampleRate;
    header.dataSize = dataSize;
    header.outSize = outSize;
    header.flags = AUD_FLAGS_MONO16;
    header.type = AUD_TYPE_ADPCM;
    return header;
}

std::optional<AudChunkHeader> makeAudChunkHeader(std::size_t samples) noexcept {
    if (samples % 2 != 0 || samples > MAX_CHUNK_OUT_SIZE / 2) return std::nullopt;
    AudChunkHeader header;
    header.compSize = static_cast<std::uint16_t>(samples / 2);
    header.outSize = static_cast<std::uint16_t>(2 * samples);
    header.id = AUD_CHUNK_ID;
    return header;
}

}  // namespace aud
