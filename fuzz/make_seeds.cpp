// Writes the seed corpora of the two fuzz harnesses into DIR/tolvane and
// DIR/meristo: small files in the shapes of the test fixtures, each reaching a
// different path of its program. Usage: make_seeds DIR

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/bytes.hpp"

namespace {

using namespace testing_support;

void save(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::int16_t> sweep(std::size_t count) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / 8000.0;
        samples[i] =
            static_cast<std::int16_t>(12000.0 * std::sin(2 * M_PI * (200.0 + 900.0 * t) * t));
    }
    return samples;
}

Bytes truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// A WAV with the chunk list written out: "RIFF", size, "WAVE", then the chunks as given.
Bytes riff(const Bytes& chunks) {
    ByteWriter w;
    w.text("RIFF").u32(static_cast<std::uint32_t>(4 + chunks.size())).text("WAVE").raw(chunks);
    return w.bytes;
}

Bytes fmtChunk(std::uint32_t size, std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
               std::uint16_t bits) {
    ByteWriter w;
    w.text("fmt ").u32(size).u16(tag).u16(channels).u32(rate).u32(2 * rate).u16(2).u16(bits);
    if (size > 16) w.fill(size - 16 + (size & 1u), 0);
    return w.bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path aud = std::filesystem::path(argv[1]) / "tolvane";
    const std::filesystem::path wav = std::filesystem::path(argv[1]) / "meristo";

    save(aud, "two-chunks", audFile(22050, {{512, 2048, {}}, {100, 400, {}}}));
    save(aud, "cut-and-stretched", audFile(8000, {{100, 396, {}}, {100, 408, {}}, {100, 401, {}}}));
    save(aud, "fill-only", audFile(11025, {{0, 65520, {}}, {4, 16, {}}, {0, 7, {}}}));
    save(aud, "wrong-out-size", audFile(8000, {{16, 64, {}}}, 1000));
    save(aud, "wrong-chunk-id", audFile(8000, {{16, 64, {}}, {16, 64, {}, 0x0100DEAF}}));
    save(aud, "chunk-too-large", audFile(8000, {{16, 64, {}}, {16, 65521, {}}}));
    save(aud, "codes-past-end", truncated(audFile(8000, {{64, 256, {}}}), 40));
    save(aud, "old-type", audFile(8000, {{16, 64, {}}}, -1, 0, 1));
    save(aud, "empty", audFile(8000, {}));

    const Bytes speech = wavFile(8000, sweep(1024 + 3));
    save(wav, "block-and-three", speech);
    save(wav, "hundred-samples", wavFile(22050, sweep(100)));
    save(wav, "no-samples", wavFile(44100, {}));
    save(wav, "data-past-end", truncated(wavFile(8000, sweep(600)), 44 + 300));
    save(wav, "canonical-42", truncated(wavFile(8000, {}), 42));
    ByteWriter skipped;
    skipped.raw(fmtChunk(18, 1, 1, 16000, 16)).text("LIST").u32(3).fill(4, 'x');
    skipped.text("data").u32(7).fill(8, 0x40);
    save(wav, "skipped-chunks", riff(skipped.bytes));
    ByteWriter multiple;
    multiple.raw(fmtChunk(16, 1, 1, 8000, 16)).text("wavl").u32(0).fill(8, 0);
    save(wav, "wavl", riff(multiple.bytes));
    ByteWriter stereo;
    stereo.raw(fmtChunk(16, 1, 2, 8000, 16)).text("data").u32(8).fill(8, 1);
    save(wav, "stereo", riff(stereo.bytes));
    ByteWriter nodata;
    nodata.raw(fmtChunk(16, 1, 1, 8000, 16)).text("fact").u32(4).u32(0).text("cue ").u32(0);
    save(wav, "no-data", riff(nodata.bytes));
    return 0;
}
