/*
 * Builds AUD and WAV images in memory and reads samples back out of them. Numbers are split by
 * shifts, low byte first, so the result does not depend on the host's byte order. The writer's
 * methods return the writer itself, which lets a header be written as one chain in field order.
 */
#include "support/bytes.hpp"

namespace testing_support {

ByteWriter& ByteWriter::u8(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
}
ByteWriter& ByteWriter::u16(std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
}
// Low half first: 0x0000DEAF becomes AF DE 00 00.
ByteWriter& ByteWriter::u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    return u16(static_cast<std::uint16_t>(v >> 16));
}
ByteWriter& ByteWriter::text(std::string_view s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
}
ByteWriter& ByteWriter::raw(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
}
ByteWriter& ByteWriter::fill(std::size_t count, std::uint8_t value) {
    bytes.insert(bytes.end(), count, value);
    return *this;
}

// Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on any platform. Seed 0
// starts at x = 1, and the first step gives 1015568748, whose top byte is 60.
Bytes patternCodes(std::size_t count, std::uint32_t seed) {
    Bytes codes(count);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : codes) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<std::uint8_t>(x >> 24);
    }
    return codes;
}

// The body is built first because the file header needs its size.
Bytes audFile(std::uint16_t sampleRate, const std::vector<AudChunk>& chunks,
              std::int64_t outSizeOverride, std::uint8_t flags, std::uint8_t type) {
    ByteWriter body;
    std::uint32_t outSize = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const AudChunk& c = chunks[i];
        body.u16(c.compSize).u16(c.outSize).u32(c.id);
        body.raw(c.codes.empty() ? patternCodes(c.compSize, static_cast<std::uint32_t>(i))
                                 : c.codes);
        outSize += c.outSize;
    }
    ByteWriter file;
    file.u16(sampleRate).u32(static_cast<std::uint32_t>(body.bytes.size()));
    // A negative override means the sum of the chunks; 0 is a real value and is written as such.
    file.u32(outSizeOverride >= 0 ? static_cast<std::uint32_t>(outSizeOverride) : outSize);
    file.u8(flags).u8(type).raw(body.bytes);
    return file.bytes;
}

Bytes wavFile(std::uint32_t sampleRate, const std::vector<std::int16_t>& samples) {
    const auto dataBytes = static_cast<std::uint32_t>(2 * samples.size());
    ByteWriter w;
    // 36 is what follows the size field before the samples: 4 for "WAVE", 24 for the "fmt " chunk
    // and 8 for the data header.
    w.text("RIFF").u32(36 + dataBytes).text("WAVE");
    w.text("fmt ").u32(16).u16(1).u16(1).u32(sampleRate).u32(2 * sampleRate).u16(2).u16(16);
    w.text("data").u32(dataBytes);
    for (std::int16_t s : samples) w.u16(static_cast<std::uint16_t>(s));
    return w.bytes;
}

std::vector<std::int16_t> samplesOf(const Bytes& pcm, std::size_t offset) {
    std::vector<std::int16_t> samples;
    // A single byte left at the end is ignored.
    for (std::size_t i = offset; i + 1 < pcm.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(pcm[i] | (pcm[i + 1] << 8)));
    return samples;
}

}  // namespace testing_support
