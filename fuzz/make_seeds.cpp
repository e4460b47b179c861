// Writes the seed corpora of the fuzz harnesses into DIR/tolvane,
// DIR/meristo and DIR/encoder: small files in the shapes of the test
// fixtures, each reaching a different path of its program, and for the
// parallel encoder set-up bytes, edits and the codes of encoded sound.
// Usage: make_seeds DIR

#include <cstdio>
#include <filesystem>
#include <string>

#include "audformat/adpcm_encode.hpp"

#include "support/fixtures.hpp"
#include "support/signals.hpp"

namespace {

using namespace testing_support;

void save(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(dir);
    writeFile(dir / name, bytes);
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
    save(aud, "codes-past-end", withLength(audFile(8000, {{64, 256, {}}}), 40));
    save(aud, "old-type", audFile(8000, {{16, 64, {}}}, -1, 0, 1));
    save(aud, "empty", audFile(8000, {}));

    const Bytes speech = wavFile(8000, scattered(1024 + 3));
    save(wav, "block-and-three", speech);
    save(wav, "hundred-samples", wavFile(22050, scattered(100)));
    save(wav, "no-samples", wavFile(44100, {}));
    save(wav, "data-past-end", withLength(wavFile(8000, scattered(600)), 44 + 300));
    save(wav, "canonical-42", withLength(wavFile(8000, {}), 42));
    // Chunk lists written out: odd sizes and their pads, and the chunks that stop the walk.
    save(wav, "skipped-chunks",
         riffFile({fmtChunk(1, 1, 16000, 16, 2), riffChunk("LIST", {'x', 'x', 'x'}),
                   riffChunk("data", Bytes(7, 0x40))}));
    save(wav, "wavl", riffFile({pcmFmtChunk(8000), riffChunk("wavl", {}), Bytes(8, 0)}));
    save(wav, "stereo", riffFile({fmtChunk(1, 2, 8000, 16), riffChunk("data", Bytes(8, 1))}));
    save(wav, "no-data",
         riffFile({pcmFmtChunk(8000), riffChunk("fact", Bytes(4, 0)), riffChunk("cue ", {})}));

    // Set-up (encoder, start state, edit count), edits (kind, place, length),
    // then the codes of sound encoded from the initial state.
    const std::filesystem::path coder = std::filesystem::path(argv[1]) / "encoder";
    const auto codesOf = [](const Samples& samples) {
        Bytes codes((samples.size() + 1) / 2);
        aud::AdpcmState state;
        mustBeOk(aud::encodeBlock(samples.data(), samples.size(), state, codes.data()));
        return codes;
    };
    const auto seed = [&](Bytes setUp, const Samples& sound) {
        const Bytes codes = codesOf(sound);
        setUp.insert(setUp.end(), codes.begin(), codes.end());
        return setUp;
    };
    save(coder, "speech", seed({0, 0, 0, 0, 7, 0}, speechLikeNoise(8000, 1.5, 3)));
    save(coder, "speech-cut-and-touched",
         seed({4, 200, 40, 0x10, 1, 2, 0, 0x40, 0x1F, 0x00, 0x08, 2, 0x00, 0x80, 0x05, 0x00},
              speechLikeNoise(8000, 1.5, 4)));
    save(coder, "sweep-spliced-and-gained",
         seed({5, 0, 0, 0, 0, 2, 1, 0x00, 0x20, 0x00, 0x10, 3, 0x00, 0x60, 0x00, 0x0A},
              sweep(22050, 1.0, 50, 8000, 0.9)));
    save(coder, "noise", seed({1, 255, 88, 0xFF, 0x7F, 0}, whiteNoise(12000, 3)));
    return 0;
}
