// Runs a command REPEATS times in a row, its output to /dev/null, and prints
// the median wall time in seconds and the largest peak resident memory of
// its runs in KiB (from wait4), so that a run of a millisecond is timed
// without a shell's start-up in it:
//   measure REPEATS COMMAND [ARGS...]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: measure REPEATS COMMAND [ARGS...]\n");
        return 2;
    }
    const long repeats = std::strtol(argv[1], nullptr, 10);
    if (repeats < 1) return 2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<double> walls;
    long peak = 0;
    for (long r = 0; r < repeats; ++r) {
        timespec start{}, end{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        pid_t child = 0;
        if (posix_spawnp(&child, argv[2], &actions, nullptr, argv + 2, environ) != 0) {
            std::perror(argv[2]);
            return 1;
        }
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) != child) return 1;
        clock_gettime(CLOCK_MONOTONIC, &end);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "measure: %s failed\n", argv[2]);
            return 1;
        }
        walls.push_back(static_cast<double>(end.tv_sec - start.tv_sec) +
                        static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9);
        peak = std::max(peak, static_cast<long>(usage.ru_maxrss));
    }
    std::sort(walls.begin(), walls.end());
    std::printf("%.6f %ld\n", walls[walls.size() / 2], peak);
    return 0;
}
