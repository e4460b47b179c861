// peak_memory REPORT PROGRAM [ARGUMENT...]: runs PROGRAM with the arguments,
// its standard streams this process's, writes its peak resident memory in
// KiB to the file REPORT, and ends with its exit status (128 + the signal
// that killed it). A test process forks its children with all its own pages
// counted in their peak; a child of this small program starts with its few.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) return 127;
    const pid_t pid = fork();
    if (pid < 0) return 127;
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 127;
    std::FILE* report = std::fopen(argv[1], "w");
    if (!report) return 127;
    std::fprintf(report, "%ld\n", usage.ru_maxrss);
    std::fclose(report);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
