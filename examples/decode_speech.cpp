// Decodes an AUD file to samples with the audformat library's C++ API:
//   decode_speech examples/SPEECH.AUD
#include <audformat/aud_file.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

// Loads the whole file and decodes it in one call, so memory grows with the file's length.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_speech FILE.AUD\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    // The stream-buffer iterator takes every byte raw, where istream_iterator would skip
    // whitespace values; {} is the end-of-stream mark.
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};

    const aud::DecodeResult result = aud::decodeFile(file);
    // Only the end status fails the run; warnings are just counted in the summary.
    if (result.end != aud::Status::Ok) {
        std::fprintf(stderr, "%s: not decoded to the end (ending %d)\n", argv[1],
                     static_cast<int>(result.end));
        return 1;
    }
    std::printf("%u Hz, %zu samples, sample 1000 = %d, %zu warnings\n",
                unsigned{result.header.sampleRate}, result.samples.size(), result.samples[1000],
                result.warnings.size());
    return 0;
}
