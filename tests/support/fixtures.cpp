/*
 * Builds the AUD and WAV images that tests feed to the programs, and the images they expect back.
 * ByteWriter appends little-endian fields; header and chunk helpers are made from it, and whole
 * files are joined from those. Expected samples and codes come from the audformat library's own
 * decoder and encoder, with one ADPCM state carried through all chunks of a file. Sizes can be
 * declared apart from the real contents, so damaged files can be built as well.
 */
#include "support/fixtures.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "audformat/adpcm_decode.hpp"
#include "audformat/adpcm_encode.hpp"

namespace testing_support {

// Throws instead of recording a test failure, so that a fixture the library refuses stops the test
// before its image is used.
void mustBeOk(aud::Status status) {
    if (status != aud::Status::Ok) throw std::logic_error(aud::statusText(status));
}

ByteWriter& ByteWriter::u8(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
}
ByteWriter& ByteWriter::u16(std::uint16_t v) {
    // The low byte goes first: 0xDEAF is written as AF DE.
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
}
ByteWriter& ByteWriter::u32(std::uint32_t v) {
    // The low half goes first, so 0x0000DEAF becomes AF DE 00 00.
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

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes withLength(Bytes bytes, std::size_t length) {
    // Shortens the copy, or extends it with zero bytes; the caller's image is unchanged.
    bytes.resize(length);
    return bytes;
}

Bytes withByte(Bytes bytes, std::size_t at, std::uint8_t value) {
    // at() throws for a position past the end, so a wrong offset in a test cannot pass unseen.
    bytes.at(at) = value;
    return bytes;
}

Samples firstOf(const Samples& samples, std::size_t count) { return slice(samples, 0, count); }

Samples slice(const Samples& samples, std::size_t from, std::size_t to) {
    // Takes from up to but not including to. Nothing is checked here: the caller keeps from <= to
    // <= samples.size().
    return Samples(samples.begin() + static_cast<std::ptrdiff_t>(from),
                   samples.begin() + static_cast<std::ptrdiff_t>(to));
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Without this a test would go on with a missing or partial input.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes patternCodes(std::size_t count, std::uint32_t seed) {
    Bytes codes(count);
    // The multiplication spreads neighbouring seeds apart, so that successive chunks get different
    // codes. Overflow simply wraps in unsigned arithmetic.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : codes) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods. With seed 0, x starts at 1 and becomes 1015568748, whose top byte is 60.
        c = static_cast<std::uint8_t>(x >> 24);
    }
    return codes;
}

Bytes audHeader(std::uint16_t sampleRate, std::uint32_t dataSize, std::uint32_t outSize,
                std::uint8_t flags, std::uint8_t type) {
    // The fields add up to 12 bytes: 2 + 4 + 4 + 1 + 1.
    return ByteWriter{}.u16(sampleRate).u32(dataSize).u32(outSize).u8(flags).u8(type).bytes;
}

Bytes audChunkHeader(std::uint16_t compSize, std::uint16_t outSize, std::uint32_t id) {
    return ByteWriter{}.u16(compSize).u16(outSize).u32(id).bytes;
}

Bytes chunkCodes(const std::vector<AudChunk>& chunks, std::size_t index) {
    const AudChunk& c = chunks.at(index);
    // The chunk's index is the seed, so audFile and the functions that work out expected results
    // get the same made-up codes.
    return c.codes.empty() ? patternCodes(c.compSize, static_cast<std::uint32_t>(index)) : c.codes;
}

Bytes audFile(std::uint16_t sampleRate, const std::vector<AudChunk>& chunks,
              std::int64_t outSizeOverride, std::uint8_t flags, std::uint8_t type) {
    ByteWriter body;
    std::uint32_t outSize = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const AudChunk& c = chunks[i];
        // The header carries compSize as given, even where codes has another length; the file's
        // data size below counts the bytes really written.
        body.raw(audChunkHeader(c.compSize, c.outSize, c.id)).raw(chunkCodes(chunks, i));
        outSize += c.outSize;
    }
    const std::uint32_t declared =
        outSizeOverride >= 0 ? static_cast<std::uint32_t>(outSizeOverride) : outSize;
    return joined({audHeader(sampleRate, static_cast<std::uint32_t>(body.bytes.size()), declared,
                             flags, type),
                   body.bytes});
}

Samples decodeFromStart(const Bytes& codes) {
    aud::AdpcmState state;
    // Each code byte holds two 4-bit codes and yields two samples.
    Samples samples(2 * codes.size());
    mustBeOk(aud::decodeChunk(codes.data(), codes.size(), state, samples.data()));
    return samples;
}

Bytes expectedWavOf(std::uint16_t sampleRate, const std::vector<AudChunk>& chunks) {
    // State and last sample live outside the loop, because each chunk continues where the one
    // before ended.
    aud::AdpcmState state;
    Bytes pcm;
    std::int16_t last = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const Bytes codes = chunkCodes(chunks, i);
        Samples samples(2 * codes.size());
        mustBeOk(aud::decodeChunk(codes.data(), codes.size(), state, samples.data()));
        if (!samples.empty()) last = samples.back();
        // Short chunks are padded with the last sample and long ones cut. Three code bytes give 12
        // PCM bytes: outSize 16 adds two samples, outSize 10 drops one. A chunk without codes
        // repeats the sample of an earlier chunk, or 0 at the start.
        const std::size_t outSize = chunks[i].outSize;
        while (samples.size() * 2 < outSize) samples.push_back(last);
        const Bytes bytes = pcmOf(samples);
        pcm.insert(pcm.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(outSize));
    }
    return joined({wavHeader(sampleRate, static_cast<std::uint32_t>(pcm.size())), pcm});
}

Bytes audChunks(const Samples& samples) {
    ByteWriter w;
    aud::AdpcmState state;
    // Blocks hold up to 1024 samples, which make 512 code bytes: 1501 samples give blocks of 1024
    // and 477.
    for (std::size_t at = 0; at < samples.size(); at += 1024) {
        Samples block = slice(samples, at, std::min(samples.size(), at + 1024));
        // Two samples share a byte, so an odd block repeats its last sample: 477 becomes 478, or
        // 239 codes. Only the final block can be odd.
        if (block.size() % 2 != 0) block.push_back(block.back());
        Bytes codes(block.size() / 2);
        mustBeOk(aud::encodeBlock(block.data(), block.size(), state, codes.data()));
        w.raw(audChunkHeader(static_cast<std::uint16_t>(codes.size()),
                             static_cast<std::uint16_t>(2 * block.size())))
            .raw(codes);
    }
    return w.bytes;
}

Bytes audFileOf(std::uint16_t sampleRate, const Samples& samples) {
    const Bytes chunks = audChunks(samples);
    // Counts the sample that audChunks adds to an odd total: 1501 samples are declared as 3004
    // bytes.
    const std::size_t evenCount = samples.size() + samples.size() % 2;
    return joined({audHeader(sampleRate, static_cast<std::uint32_t>(chunks.size()),
                             static_cast<std::uint32_t>(2 * evenCount)),
                   chunks});
}

std::vector<AudChunkSizes> chunkSizesOf(const Bytes& aud) {
    std::vector<AudChunkSizes> sizes;
    // Starts behind the 12-byte file header and steps over each 8-byte chunk header and its codes.
    // A last chunk whose codes are cut short is still listed; fewer than 8 remaining bytes end the
    // walk.
    std::size_t at = 12;
    while (at + 8 <= aud.size()) {
        const auto compSize = static_cast<std::uint16_t>(aud[at] | aud[at + 1] << 8);
        const auto outSize = static_cast<std::uint16_t>(aud[at + 2] | aud[at + 3] << 8);
        sizes.push_back({compSize, outSize});
        at += 8u + compSize;
    }
    return sizes;
}

Bytes wavHeader(std::uint32_t sampleRate, std::uint32_t pcmBytes) {
    ByteWriter w;
    // The RIFF size leaves out its own 8 bytes, so 36 of the 44 header bytes count: 2000 PCM bytes
    // give 2036.
    w.text("RIFF").u32(pcmBytes + 36).text("WAVE");
    w.text("fmt ").u32(16).u16(1).u16(1).u32(sampleRate).u32(2 * sampleRate).u16(2).u16(16);
    w.text("data").u32(pcmBytes);
    return w.bytes;
}

Bytes pcmOf(const Samples& samples) {
    ByteWriter w;
    // The cast keeps the bit pattern, so -2 is written as FE FF.
    for (std::int16_t s : samples) w.u16(static_cast<std::uint16_t>(s));
    return w.bytes;
}

Bytes wavFile(std::uint32_t sampleRate, const Samples& samples) {
    return joined(
        {wavHeader(sampleRate, static_cast<std::uint32_t>(2 * samples.size())), pcmOf(samples)});
}

Samples samplesOf(const Bytes& pcm, std::size_t offset) {
    Samples samples;
    // Comparing i + 1 drops an odd last byte and copes with an empty image.
    for (std::size_t i = offset; i + 1 < pcm.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(pcm[i] | (pcm[i + 1] << 8)));
    return samples;
}

Bytes riffChunk(std::string_view id, const Bytes& body, std::optional<std::uint32_t> declaredSize) {
    ByteWriter w;
    w.text(id).u32(declaredSize.value_or(static_cast<std::uint32_t>(body.size()))).raw(body);
    // RIFF chunks start at even offsets. The padding byte follows the real body's length and is
    // not counted in the size field.
    if (body.size() % 2 != 0) w.u8(0);
    return w.bytes;
}

Bytes fmtChunk(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t sampleRate,
               std::uint16_t bitsPerSample, std::size_t extra) {
    // Bits are rounded up to whole bytes per sample: 12 bits in 2 channels take 2 * 2 = 4 bytes.
    const auto blockAlign = static_cast<std::uint16_t>(channels * ((bitsPerSample + 7) / 8));
    ByteWriter body;
    body.u16(formatTag).u16(channels).u32(sampleRate).u32(sampleRate * blockAlign);
    // The extra zero bytes lengthen the chunk beyond its 16 bytes of fields, and its declared size
    // grows with them.
    body.u16(blockAlign).u16(bitsPerSample).fill(extra, 0);
    return riffChunk("fmt ", body.bytes);
}

Bytes pcmFmtChunk(std::uint32_t sampleRate) { return fmtChunk(1, 1, sampleRate, 16); }

Bytes riffFile(const std::vector<Bytes>& chunks, std::string_view form) {
    ByteWriter body;
    body.text(form);
    for (const Bytes& c : chunks) body.raw(c);
    ByteWriter w;
    // The size covers the form type and all chunks, but not the 8 bytes written before them.
    w.text("RIFF").u32(static_cast<std::uint32_t>(body.bytes.size())).raw(body.bytes);
    return w.bytes;
}

}  // namespace testing_support
