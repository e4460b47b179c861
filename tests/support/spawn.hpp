#pragma once
// Running a program in the background, for tests that must act on it while it
// runs (send it a signal while it blocks).

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/cli.hpp"

namespace testing_support {

struct Spawned {
    pid_t pid = -1;
    int outputFd = -1;  // read end of the program's standard output
};

// Starts program with arguments in directory; standard error is discarded.
Spawned spawnIn(const std::filesystem::path& directory, const std::string& program,
                const std::vector<std::string>& arguments);

// Like spawnIn, with the given signals ignored in the program from its start,
// as a parent that ignores them (a background job, nohup) hands them over.
Spawned spawnIgnoring(const std::filesystem::path& directory, const std::string& program,
                      const std::vector<std::string>& arguments, const std::vector<int>& ignored);

// strace, which can deliver a signal at a known point of a run: the command
// line that runs program with arguments and delivers signal when the
// program's write call number writeNumber returns. strace counts the writes
// of each thread apart: onRunThread counts those of the run's own thread from
// its first console line on (a sanitizer's runtime may write before it), and
// otherwise those of the first other thread that writes. Empty when strace
// cannot trace here (not installed, or tracing not allowed).
std::vector<std::string> straceSignalAtWrite(const std::string& program,
                                             const std::vector<std::string>& arguments, int signal,
                                             int writeNumber, bool onRunThread = true);
// strace running program with arguments in directory, delivering signal
// when the run's own thread's read number readNumber of the file inputName
// returns (found by tracing the same run first, which also writes the
// output: the caller removes it). withoutThreads makes every thread start
// fail (EAGAIN), so that the run takes the path of a host without threads.
// Empty where strace cannot trace, or where a sanitizer's runtime reads
// before the run, as often as it likes, so that no read can be pinned.
std::vector<std::string> straceSignalAtRead(const std::filesystem::path& directory,
                                            const std::string& program,
                                            const std::vector<std::string>& arguments,
                                            const std::string& inputName, int signal,
                                            int readNumber, bool withoutThreads);
// The same, but write call number writeNumber to the file at path fails with
// the error named (for example "EIO") instead of writing anything. Only the
// writes to that file count, so that a sanitizer's own writes do not.
std::vector<std::string> straceErrorAtWrite(const std::string& program,
                                            const std::vector<std::string>& arguments,
                                            const std::string& path, const std::string& error,
                                            int writeNumber);
// A system call as strace counts it for an injection: the number-th call of
// that name by one thread.
struct SystemCall {
    std::string name;
    int number = 0;
};
// The system calls of the run's own thread from its open of outputName up
// to its write to that file after the first (the header's). Found by tracing
// the run in directory, which also writes the output: the caller removes it.
// Empty where strace cannot trace, or where a sanitizer's runtime makes
// calls of its own that differ from run to run.
std::vector<SystemCall> callsFromCreating(const std::filesystem::path& directory,
                                          const std::string& program,
                                          const std::vector<std::string>& arguments,
                                          const std::string& outputName);
// strace running program with arguments, delivering signal on entering each
// of calls (of different names).
std::vector<std::string> straceSignalAtCalls(const std::string& program,
                                             const std::vector<std::string>& arguments, int signal,
                                             const std::vector<SystemCall>& calls);
// strace running program with arguments where every thread start fails
// (EAGAIN), as on a host at its thread limit. Empty where strace cannot trace.
std::vector<std::string> straceWithoutThreads(const std::string& program,
                                              const std::vector<std::string>& arguments);
inline const std::string STRACE = "/usr/bin/strace";

// Reads standard output until count bytes arrived or it closed.
std::string readOutput(const Spawned& spawned, std::size_t count);

// True once the process sleeps opening a FIFO that has no reader, within timeoutMs.
bool waitUntilBlockedOnFifo(pid_t pid, int timeoutMs);

// Runs program with its standard output on stdoutFd (which stays open in the
// caller) and returns the exit status, or 128 + signal number when killed.
int runWithStandardOutput(const std::filesystem::path& directory, const std::string& program,
                          const std::vector<std::string>& arguments, int stdoutFd);

// Runs program like runIn, started with the standard descriptors of closed
// (0, 1 and 2) closed. A run still there after 30 s is killed (SIGKILL).
ProgramRun runWithClosedDescriptors(const std::filesystem::path& directory,
                                    const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    const std::vector<int>& closed);

// Runs program like runIn, with the size of any file it writes limited to
// limitBytes (RLIMIT_FSIZE).
ProgramRun runWithFileSizeLimit(const std::filesystem::path& directory, const std::string& program,
                                const std::vector<std::string>& arguments,
                                std::uint64_t limitBytes);

// Collects the rest of standard output and the exit status (128 + signal when killed).
ProgramRun finish(const Spawned& spawned, std::string outputSoFar);

}  // namespace testing_support
