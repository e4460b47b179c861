// Changes COUNT samples of a 16-bit mono PCM WAV file with the canonical
// 44-byte header, spread evenly over it, each by +37 (by -100 near the top
// rail), as a hand that touches up a few clicks would: the sound around
// them is left as it is.
//   touch_samples INPUT.WAV OUTPUT.WAV COUNT

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: touch_samples INPUT.WAV OUTPUT.WAV COUNT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<unsigned char> bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const long count = std::strtol(argv[3], nullptr, 10);
    if (in.bad() || bytes.size() < 46 || count < 1) {
        std::fprintf(stderr, "touch_samples: cannot read %s, or no samples\n", argv[1]);
        return 1;
    }
    const std::size_t samples = (bytes.size() - 44) / 2;
    for (long k = 1; k <= count; ++k) {
        const std::size_t at =
            44 + 2 * (samples * static_cast<std::size_t>(k) / static_cast<std::size_t>(count + 1));
        const int value = static_cast<short>(bytes[at] | bytes[at + 1] << 8);
        const int touched = value < 32000 ? value + 37 : value - 100;
        bytes[at] = static_cast<unsigned char>(touched & 0xFF);
        bytes[at + 1] = static_cast<unsigned char>((touched >> 8) & 0xFF);
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "touch_samples: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
