/*
 * Turns AUD file headers and chunk headers into bytes and back, and builds both kinds for new
 * output. The pointer overloads move each field to or from its fixed offset and check no length,
 * so their callers must vouch for the room. The span overloads compare the size first and then
 * call them; when too short, they return BufferTooShort with the target untouched. Headers built
 * here carry the flags and type of mono 16-bit ADPCM, the one coding checkCoding accepts.
 */
#include "audformat/aud_records.hpp"

#include "audformat/aud_limits.hpp"
#include "audformat/byte_order.hpp"

namespace aud {

AudHeader parseAudHeader(const std::uint8_t* bytes) noexcept {
    AudHeader h;
    h.sampleRate = load16(&bytes[0]);
    h.dataSize = load32(&bytes[2]);
    h.outSize = load32(&bytes[6]);
    h.flags = bytes[10];
    h.type = bytes[11];
    return h;
}

void serializeAudHeader(const AudHeader& header, std::uint8_t* bytes) noexcept {
    store16(&bytes[0], header.sampleRate);
    store32(&bytes[2], header.dataSize);
    store32(&bytes[6], header.outSize);
    bytes[10] = header.flags;
    bytes[11] = header.type;
}

AudChunkHeader parseAudChunkHeader(const std::uint8_t* bytes) noexcept {
    AudChunkHeader h;
    h.compSize = load16(&bytes[0]);
    h.outSize = load16(&bytes[2]);
    h.id = load32(&bytes[4]);
    return h;
}

void serializeAudChunkHeader(const AudChunkHeader& header, std::uint8_t* bytes) noexcept {
    store16(&bytes[0], header.compSize);
    store16(&bytes[2], header.outSize);
    store32(&bytes[4], header.id);
}

Status parseAudHeader(std::span<const std::uint8_t> bytes, AudHeader& header) noexcept {
    if (bytes.size() < AUD_HEADER_SIZE) return Status::BufferTooShort;
    header = parseAudHeader(bytes.data());
    return Status::Ok;
}

Status serializeAudHeader(const AudHeader& header, std::span<std::uint8_t> bytes) noexcept {
    if (bytes.size() < AUD_HEADER_SIZE) return Status::BufferTooShort;
    serializeAudHeader(header, bytes.data());
    return Status::Ok;
}

Status parseAudChunkHeader(std::span<const std::uint8_t> bytes, AudChunkHeader& header) noexcept {
    if (bytes.size() < AUD_CHUNK_HEADER_SIZE) return Status::BufferTooShort;
    header = parseAudChunkHeader(bytes.data());
    return Status::Ok;
}

Status serializeAudChunkHeader(const AudChunkHeader& header,
                               std::span<std::uint8_t> bytes) noexcept {
    if (bytes.size() < AUD_CHUNK_HEADER_SIZE) return Status::BufferTooShort;
    serializeAudChunkHeader(header, bytes.data());
    return Status::Ok;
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

Status makeAudChunkHeader(std::size_t samples, AudChunkHeader& header) noexcept {
    // Two samples share one code byte, so an odd count has no exact compSize. Halving the limit,
    // instead of doubling samples, keeps the test free of overflow for a huge count. 10 samples
    // give compSize 5 and outSize 20; 0 samples pass and give two zero sizes.
    if (samples % 2 != 0 || samples > MAX_CHUNK_OUT_SIZE / 2) return Status::InvalidArgument;
    header.compSize = static_cast<std::uint16_t>(samples / 2);
    header.outSize = static_cast<std::uint16_t>(2 * samples);
    header.id = AUD_CHUNK_ID;
    return Status::Ok;
}

}  // namespace aud
