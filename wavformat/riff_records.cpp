/*
 * Picks the fields out of little-endian bytes at fixed offsets, with no length check: the caller
 * must supply 12, 24 or 8 readable bytes for the prefix, the format block or the chunk header.
 */
#include "wavformat/riff_records.hpp"

#include "little_endian.hpp"

namespace wav {

RiffPrefix parseRiffPrefix(const std::uint8_t* bytes) {
    return {load32(bytes), load32(bytes + 4), load32(bytes + 8)};
}

FmtBlock parseFmtBlock(const std::uint8_t* bytes) {
    FmtBlock b;
    b.id = load32(bytes);
    b.size = load32(bytes + 4);
    b.formatTag = load16(bytes + 8);
    b.channels = load16(bytes + 10);
    b.sampleRate = load32(bytes + 12);
    b.byteRate = load32(bytes + 16);
    b.blockAlign = load16(bytes + 20);
    b.bitsPerSample = load16(bytes + 22);
    return b;
}

RiffChunkHeader parseRiffChunkHeader(const std::uint8_t* bytes) {
    return {load32(bytes), load32(bytes + 4)};
}

}  // namespace wav
