// The least any conversion must do, as a floor to time the programs against:
// read the whole input, create (truncate) the output, write as many bytes as
// the conversion writes, close. No decoding, no checks, one buffer.
//   least_io INPUT OUTPUT BYTES

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Static, so that only the pages a run touches cost it anything: a short
// input faults in a few, where a buffer from the heap would be zero-filled.
constexpr std::size_t BUFFER_BYTES = 1 << 20;
char buffer[BUFFER_BYTES];

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: least_io INPUT OUTPUT BYTES\n");
        return 2;
    }
    const int input = open(argv[1], O_RDONLY);
    if (input < 0) return 1;
    while (read(input, buffer, BUFFER_BYTES) > 0) {
    }
    close(input);
    const int output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (output < 0) return 1;
    unsigned long long left = std::strtoull(argv[3], nullptr, 10);
    while (left > 0) {
        const std::size_t piece =
            left < BUFFER_BYTES ? static_cast<std::size_t>(left) : BUFFER_BYTES;
        const ssize_t n = write(output, buffer, piece);
        if (n <= 0) return 1;
        left -= static_cast<unsigned long long>(n);
    }
    return close(output) == 0 ? 0 : 1;
}
