/*
 * Builds the RIFF records field by field from raw little-endian bytes, so the host's byte order
 * and struct padding play no part; the caller must pass a buffer holding the whole record, as no
 * length is checked here.
 */
#include "meristo/riff_records.hpp"

#include "audformat/byte_order.hpp"

namespace meristo {

RiffPrefix parseRiffPrefix(const std::uint8_t* bytes) {
    return {aud::load32(bytes), aud::load32(bytes + 4), aud::load32(bytes + 8)};
}

FmtBlock parseFmtBlock(const std::uint8_t* bytes) {
    FmtBlock b;
    b.id = aud::load32(bytes);
    b.size = aud::load32(bytes + 4);
    b.formatTag = aud::load16(bytes + 8);
    b.channels = aud::load16(bytes + 10);
    b.sampleRate = aud::load32(bytes + 12);
    b.byteRate = aud::load32(bytes + 16);
    b.blockAlign = aud::load16(bytes + 20);
    b.bitsPerSample = aud::load16(bytes + 22);
    return b;
}

RiffChunkHeader parseRiffChunkHeader(const std::uint8_t* bytes) {
    return {aud::load32(bytes), aud::load32(bytes + 4)};
}

}  // namespace meristo
