// Decodes an AUD file to samples with the audformat library's C++ API:
//   decode_speech examples/SPEECH.AUD
#include <audformat/aud_file.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_speech FILE.AUD\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    // The whole file is loaded first, because decodeFile takes its bytes in one piece.
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};

    const aud::DecodeResult result = aud::decodeFile(file);
    // A decode that ends in another status prints nothing to standard output, so a partial result
    // is not reported as a good one.
    if (result.end != aud::Status::Ok) {
        std::fprintf(stderr, "%s: %s\n", argv[1], aud::statusText(result.end));
        return 1;
    }
    std::printf("%u Hz, %zu samples, ", unsigned{result.header.sampleRate}, result.samples.size());
    // Index 1000 needs at least 1001 samples; with exactly 1000 the last index is 999 and the else
    // branch runs.
    if (result.samples.size() > 1000)
        std::printf("sample 1000 = %d", result.samples[1000]);
    else
        std::printf("no sample 1000");
    std::printf(", %zu warnings\n", result.warnings.size());
    return 0;
}
