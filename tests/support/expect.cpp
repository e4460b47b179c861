/*
 * Builds the bytes and samples that command-line tests compare a program's results with. The
 * decoding goes through the library's decodeChunk, while headers and PCM bytes are laid out here
 * by hand.
 */
#include "support/expect.hpp"

#include <fstream>
#include <iterator>

#include "audformat/adpcm_decode.hpp"

namespace testing_support {

Bytes wavHeader(std::uint32_t sampleRate, std::uint32_t pcmBytes) {
    ByteWriter w;
    // The RIFF size leaves out its own 8 bytes: 44 - 8 + pcmBytes.
    w.text("RIFF").u32(pcmBytes + 36).text("WAVE");
    w.text("fmt ").u32(16).u16(1).u16(1).u32(sampleRate).u32(2 * sampleRate).u16(2).u16(16);
    w.text("data").u32(pcmBytes);
    return w.bytes;
}

Bytes pcmOf(const std::vector<std::int16_t>& samples) {
    ByteWriter w;
    for (std::int16_t s : samples) w.u16(static_cast<std::uint16_t>(s));
    return w.bytes;
}

std::vector<std::int16_t> decodeFromStart(const Bytes& codes) {
    aud::AdpcmState state;
    // One code byte holds two 4-bit codes, hence two samples a byte.
    std::vector<std::int16_t> samples(2 * codes.size());
    aud::decodeChunk(codes.data(), codes.size(), state, samples.data());
    return samples;
}

Bytes chunkCodes(const std::vector<AudChunk>& chunks, std::size_t index) {
    // at() throws for an index out of range. The index is also the seed, which must match the one
    // audFile uses.
    const AudChunk& c = chunks.at(index);
    return c.codes.empty() ? patternCodes(c.compSize, static_cast<std::uint32_t>(index)) : c.codes;
}

std::map<std::string, Bytes> regularFiles(const std::filesystem::path& root) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // The link test is needed because is_regular_file looks at a link's target.
        if (!entry.is_regular_file() || entry.is_symlink()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[std::filesystem::relative(entry.path(), root).generic_string()] =
            Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

}  // namespace testing_support
