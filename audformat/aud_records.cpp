#include "audformat/aud_records.hpp"

#include "audformat/byte_order.hpp"

namespace aud {

AudHeader parseAudHeader(const std::uint8_t* bytes) {
    AudHeader h;
    h.sampleRate = load16(bytes);
    h.dataSize = load32(bytes + 2);
    h.outSize = load32(bytes + 6);
    h.flags = bytes[10];
    h.type = bytes[11];
    return h;
}

void serializeAudHeader(const AudHeader& header, std::uint8_t* bytes) {
    store16(bytes, header.sampleRate);
    store32(bytes + 2, header.dataSize);
    store32(bytes + 6, header.outSize);
    bytes[10] = header.flags;
    bytes[11] = header.type;
}

AudChunkHeader parseAudChunkHeader(const std::uint8_t* bytes) {
    AudChunkHeader h;
    h.compSize = load16(bytes);
    h.outSize = load16(bytes + 2);
    h.id = load32(bytes + 4);
    return h;
}

void serializeAudChunkHeader(const AudChunkHeader& header, std::uint8_t* bytes) {
    store16(bytes, header.compSize);
    store16(bytes + 2, header.outSize);
    store32(bytes + 4, header.id);
}

}  // namespace aud
