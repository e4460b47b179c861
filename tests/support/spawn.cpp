/*
 * Starts the programs under test as child processes, captures their standard output through a
 * pipe, and builds strace command lines that deliver a signal or an error at a chosen system call.
 * Every child goes through start(), which forks, rewires descriptors and signals, and execs; a
 * Spawned then carries the pid and the pipe's read end until finish() drains, closes and reaps it.
 * The strace builders return the arguments to run STRACE with, and most return an empty list where
 * tracing cannot be used. Some of them first run the program once under strace and count its
 * calls, because an injection names its target by call number.
 */
#include "support/spawn.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

// Folds both ways of ending into one number, as a shell does: a program that returns 3 gives 3,
// one killed by SIGKILL (9) gives 128 + 9 = 137.
int exitStatusOf(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// Zero stands for "leave the limit alone", so a limit of zero bytes cannot be asked for.
constexpr std::uint64_t NO_LIMIT = 0;

// Forks a child that runs program in directory with standard output on
// stdoutFd and standard error on /dev/null; closeInChild is closed there, and
// so are the standard descriptors of closedStandard.
pid_t start(const std::filesystem::path& directory, const std::string& program,
            const std::vector<std::string>& arguments, int stdoutFd, int closeInChild,
            std::uint64_t fileSizeLimit = NO_LIMIT, const std::vector<int>& ignored = {},
            const std::vector<int>& closedStandard = {}) {
    // Both processes return from here; the child's branch below ends in execv or _exit and must
    // never fall through into the caller's code.
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(stdoutFd, STDOUT_FILENO);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDERR_FILENO);
        // The child must not keep the pipe's read end, or it would be a reader of its own output
        // and would not get SIGPIPE once the parent closes its end. A value of -1 means there is
        // nothing to close.
        if (closeInChild >= 0) close(closeInChild);
        // After dup2 the original number is a spare copy. When stdoutFd already is standard
        // output, dup2 changed nothing and closing it would lose the stream.
        if (stdoutFd != STDOUT_FILENO) close(stdoutFd);
        // The directory changes before execv, so a relative program path is looked up from the new
        // directory. Setup failures end with 127, which the caller sees as an ordinary exit
        // status.
        if (chdir(directory.c_str()) != 0) _exit(127);
        // An ignored signal stays ignored across exec; start from the defaults.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        // Comes after the resets to default, so a signal named in ignored stays ignored in the
        // program.
        for (const int ignoredSignal : ignored) signal(ignoredSignal, SIG_IGN);
        // Runs after the redirections above; done earlier, dup2 would open the same numbers again.
        for (const int standard : closedStandard) close(standard);
        // Set in the child only, so the test process keeps its own limit. A write past it raises
        // SIGXFSZ, which kills the program unless it handles or ignores that signal.
        if (fileSizeLimit != NO_LIMIT) {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
        }
        // The pointers borrow from program and arguments, which live until execv replaces the
        // process image. The list needs the program as its first entry and a null pointer as its
        // last.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which would otherwise run or be flushed a second time.
        _exit(127);
    }
    return pid;
}

// LeakSanitizer cannot run under a tracer; a sanitized program keeps the
// rest of its checks.
std::string sanitizerOptionsUnderTrace() {
    const char* sanitizerOptions = getenv("ASAN_OPTIONS");
    // The caller's own options come first and detect_leaks=0 last, so that it overrides an earlier
    // setting of the same option: "x=1" becomes "ASAN_OPTIONS=x=1:detect_leaks=0". The result is
    // an argument for strace's -E, which sets it for the traced program.
    return "ASAN_OPTIONS=" +
           (sanitizerOptions != nullptr ? std::string(sanitizerOptions) + ":" : "") +
           "detect_leaks=0";
}

// The writes a program makes before its own first line on standard output:
// none, but a sanitizer's runtime may write as it starts (ThreadSanitizer
// does, once), and strace counts every write.
int writesBeforeFirstLine(const std::string& program) {
    // Remembered by program path for the life of the process, so the extra traced run is made once
    // for each program.
    static std::map<std::string, int> counted;
    if (const auto known = counted.find(program); known != counted.end()) return known->second;
    std::string traceName =
        (std::filesystem::temp_directory_path() / "strace-writes.XXXXXX").string();
    // mkstemp writes the final name into traceName, which is why the string is not const. The
    // descriptor is not needed, since strace opens the file by name.
    const int traceFd = mkstemp(traceName.data());
    if (traceFd < 0) throw std::runtime_error("mkstemp failed");
    close(traceFd);
    const int devNull = open("/dev/null", O_WRONLY);
    const pid_t pid = start(".", STRACE,
                            {"-f", "-o", traceName, "-E", sanitizerOptionsUnderTrace(), "-e",
                             "trace=write", program},
                            devNull, -1);
    close(devNull);
    int waitStatus = 0;
    waitpid(pid, &waitStatus, 0);
    int writes = 0;
    std::ifstream trace(traceName);
    for (std::string line; std::getline(trace, line);) {
        // Tested before the count, so the first write to descriptor 1 ends the loop uncounted. A
        // trace of one write(2, followed by write(1, gives 1.
        if (line.find("write(1,") != std::string::npos) break;
        if (line.find("write(") != std::string::npos) ++writes;
    }
    unlink(traceName.c_str());
    return counted[program] = writes;
}

}  // namespace

// The caller owns the result and should pass it to finish() once, which closes the descriptor and
// reaps the child.
Spawned spawnIn(const std::filesystem::path& directory, const std::string& program,
                const std::vector<std::string>& arguments) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = start(directory, program, arguments, pipeFds[1], pipeFds[0]);
    // The parent must drop its copy of the write end, or reading would never reach end of file
    // after the child has ended.
    close(pipeFds[1]);
    return {pid, pipeFds[0]};
}

// Like spawnIn, but the program begins with the given signals ignored, since that disposition
// survives exec.
Spawned spawnIgnoring(const std::filesystem::path& directory, const std::string& program,
                      const std::vector<std::string>& arguments, const std::vector<int>& ignored) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid =
        start(directory, program, arguments, pipeFds[1], pipeFds[0], NO_LIMIT, ignored);
    close(pipeFds[1]);
    return {pid, pipeFds[0]};
}

namespace {

// Tries a real trace of /bin/true, because strace may be installed where the system forbids
// tracing. The answer is kept for the whole process.
bool traceable() {
    static const bool canTrace =
        access(STRACE.c_str(), X_OK) == 0 &&
        runWithStandardOutput(".", STRACE, {"-o", "/dev/null", "/bin/true"}, STDERR_FILENO) == 0;
    return canTrace;
}

// strace running program with the injection at write call number writeNumber.
std::vector<std::string> straceInjectingAtWrite(const std::string& program,
                                                const std::vector<std::string>& arguments,
                                                const std::string& injection, int writeNumber,
                                                const std::vector<std::string>& filter = {}) {
    // An empty list tells the caller that the case cannot be run here.
    if (!traceable()) return {};
    std::vector<std::string> command{"-f",
                                     "-o",
                                     "/dev/null",
                                     "-E",
                                     sanitizerOptionsUnderTrace(),
                                     "-e",
                                     "trace=write",
                                     "-e",
                                     "inject=write:" + injection +
                                         ":when=" + std::to_string(writeNumber),
                                     program};
    // The program is the last element so far, so the filter goes in just before it: strace would
    // hand anything after the program's name to the program. The arguments are then appended
    // behind it.
    command.insert(command.end() - 1, filter.begin(), filter.end());
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

}  // namespace

// The injection has no "when", so every clone and clone3 call fails with EAGAIN and the program
// has to manage without the threads it tries to start.
std::vector<std::string> straceWithoutThreads(const std::string& program,
                                              const std::vector<std::string>& arguments) {
    if (!traceable()) return {};
    std::vector<std::string> command{"-f",
                                     "-o",
                                     "/dev/null",
                                     "-E",
                                     sanitizerOptionsUnderTrace(),
                                     "-e",
                                     "inject=clone,clone3:error=EAGAIN",
                                     program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::vector<std::string> straceSignalAtWrite(const std::string& program,
                                             const std::vector<std::string>& arguments, int signal,
                                             int writeNumber, bool onRunThread) {
    // The start-up writes belong to the run's own thread, so they shift the number only for a
    // write made there. With 1 write before and writeNumber 2, strace is told when=3.
    const int before = onRunThread ? writesBeforeFirstLine(program) : 0;
    return straceInjectingAtWrite(program, arguments, "signal=" + std::to_string(signal),
                                  before + writeNumber);
}

// Runs the program once with its real arguments before returning, so any files it writes are left
// in directory, and the later run must make its reads in the same order for the number to hold.
std::vector<std::string> straceSignalAtRead(const std::filesystem::path& directory,
                                            const std::string& program,
                                            const std::vector<std::string>& arguments,
                                            const std::string& inputName, int signal,
                                            int readNumber, bool withoutThreads) {
    if (!traceable()) return {};
    std::vector<std::string> options{"-f", "-E", sanitizerOptionsUnderTrace()};
    // A filter by path (-P) would keep the thread starts from being failed.
    if (withoutThreads) options.insert(options.end(), {"-e", "inject=clone,clone3:error=EAGAIN"});
    // strace counts the reads of each thread apart, all of them: a
    // sanitizer's runtime reads too, more where threads start. So the same run
    // is traced first, with the reads' files named (-y), and the read of the
    // run's own thread that is the input's readNumber-th is found.
    std::string traceName =
        (std::filesystem::temp_directory_path() / "strace-reads.XXXXXX").string();
    const int traceFd = mkstemp(traceName.data());
    if (traceFd < 0) throw std::runtime_error("mkstemp failed");
    close(traceFd);
    std::vector<std::string> traced = options;
    traced.insert(traced.end(), {"-o", traceName, "-y", "-e", "trace=read", program});
    traced.insert(traced.end(), arguments.begin(), arguments.end());
    const int devNull = open("/dev/null", O_WRONLY);
    const pid_t pid = start(directory, STRACE, traced, devNull, -1);
    close(devNull);
    int waitStatus = 0;
    waitpid(pid, &waitStatus, 0);
    std::ifstream trace(traceName);
    std::string runThread;
    int reads = 0;
    int inputReads = 0;
    int when = 0;
    bool sanitized = false;
    // With -y a read is shown as read(3</dir/in.wav>, ...). The leading slash and the closing ">,"
    // make the whole file name match, so "in.wav" does not match "main.wav".
    const std::string inputRead = "/" + inputName + ">,";
    for (std::string line; std::getline(trace, line);) {
        const std::string thread = line.substr(0, line.find(' '));
        if (runThread.empty()) runThread = thread;
        // The space before "read(" keeps out names that merely end in read, and the resumed half
        // of an interrupted line does not match either, so a split call counts once.
        if (thread != runThread || line.find(" read(") == std::string::npos) continue;
        sanitized = sanitized || line.find("/maps>,") != std::string::npos;
        ++reads;
        // reads counts the thread's reads of any file, inputReads only those of the input. For
        // readNumber 2 and reads of a library, the input and the input again, when becomes 3.
        if (line.find(inputRead) != std::string::npos && ++inputReads == readNumber) {
            when = reads;
            break;
        }
    }
    unlink(traceName.c_str());
    // A sanitizer's runtime reads the process's memory map as it starts, a
    // number of times that differs from run to run under the tracer here.
    if (sanitized) return {};
    if (when == 0) when = reads + 1;  // past the last read: no signal
    std::vector<std::string> command = options;
    command.insert(command.end(), {"-o", "/dev/null", "-e", "trace=read,clone,clone3", "-e",
                                   "inject=read:signal=" + std::to_string(signal) +
                                       ":when=" + std::to_string(when),
                                   program});
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// Lists the run thread's calls from the opening of the output up to, but not including, the second
// write to it. Lines openat of a library, openat of the output, write, write give {openat, 2} and
// {write, 1}. The program really runs here, in directory.
std::vector<SystemCall> callsFromCreating(const std::filesystem::path& directory,
                                          const std::string& program,
                                          const std::vector<std::string>& arguments,
                                          const std::string& outputName) {
    if (!traceable()) return {};
    std::string traceName =
        (std::filesystem::temp_directory_path() / "strace-calls.XXXXXX").string();
    const int traceFd = mkstemp(traceName.data());
    if (traceFd < 0) throw std::runtime_error("mkstemp failed");
    close(traceFd);
    std::vector<std::string> traced{"-f",   "-o", traceName,
                                    "-y",   "-E", sanitizerOptionsUnderTrace(),
                                    program};
    traced.insert(traced.end(), arguments.begin(), arguments.end());
    // finish() empties the pipe and waits for strace to end, so the trace is complete before it is
    // read.
    finish(spawnIn(directory, STRACE, traced), "");
    // Each call of the run's own thread, counted by its name, as strace counts
    // them for a `when`, from the output's open on.
    std::ifstream trace(traceName);
    std::string runThread;
    std::map<std::string, int> counts;
    std::vector<SystemCall> calls;
    bool created = false;
    bool sanitized = false;
    int outputWrites = 0;
    for (std::string line; std::getline(trace, line);) {
        // "PID  name(arguments) = result", the PID padded to five columns.
        const std::string thread = line.substr(0, line.find(' '));
        const std::size_t start = line.find_first_not_of(' ', thread.size());
        if (runThread.empty()) runThread = thread;
        sanitized = sanitized || line.find("/maps") != std::string::npos;
        const std::size_t open = line.find('(', start);
        // Skips lines that begin no call: resumed halves start with '<' and signal reports with
        // "---". The npos tests come first because line[start] needs a valid index.
        if (start == std::string::npos || open == std::string::npos || line[start] == '<' ||
            line.compare(start, 3, "---") == 0)
            continue;
        const std::string name = line.substr(start, open - start);
        // Stands before the thread check, so writes to the output count whichever thread makes
        // them.
        if (name == "write" && line.find("/" + outputName + ">,") != std::string::npos &&
            ++outputWrites == 2)
            break;
        if (thread != runThread) continue;
        // Counting starts with the thread's first call, not at the output's opening, because
        // strace's "when" counts from the start too.
        const int count = ++counts[name];
        // The quotes match the path exactly as the program passed it, so outputName must be the
        // very text given to open or openat, with no directory added.
        created = created || (name.starts_with("open") &&
                              line.find("\"" + outputName + "\"") != std::string::npos);
        if (created) calls.push_back({name, count});
    }
    unlink(traceName.c_str());
    if (sanitized) return {};
    return calls;
}

// Adds one injection for each listed call: {openat, 2} with signal 2 becomes
// inject=openat:signal=2:when=2. The numbers hold only for the same program and arguments that
// callsFromCreating traced.
std::vector<std::string> straceSignalAtCalls(const std::string& program,
                                             const std::vector<std::string>& arguments, int signal,
                                             const std::vector<SystemCall>& calls) {
    std::vector<std::string> command{"-f", "-o", "/dev/null", "-E", sanitizerOptionsUnderTrace()};
    std::string traced = "trace=";
    for (const SystemCall& call : calls) {
        // "trace=" is 6 characters long, so a comma is added only once a name is already there.
        traced += (traced.size() > 6 ? "," : "") + call.name;
        command.insert(command.end(),
                       {"-e", "inject=" + call.name + ":signal=" + std::to_string(signal) +
                                  ":when=" + std::to_string(call.number)});
    }
    command.insert(command.end(), {"-e", traced, program});
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::vector<std::string> straceErrorAtWrite(const std::string& program,
                                            const std::vector<std::string>& arguments,
                                            const std::string& path, const std::string& error,
                                            int writeNumber) {
    // The path filter limits the count to writes on that file, so no allowance for start-up writes
    // or for standard output is needed.
    return straceInjectingAtWrite(program, arguments, "error=" + error, writeNumber, {"-P", path});
}

// Where the program leaves SIGXFSZ at its default, crossing the limit shows as 128 plus that
// signal's number. The pipe is not a regular file, so output sent there is not limited.
ProgramRun runWithFileSizeLimit(const std::filesystem::path& directory, const std::string& program,
                                const std::vector<std::string>& arguments,
                                std::uint64_t limitBytes) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = start(directory, program, arguments, pipeFds[1], pipeFds[0], limitBytes);
    close(pipeFds[1]);
    return finish(Spawned{pid, pipeFds[0]}, "");
}

ProgramRun runWithClosedDescriptors(const std::filesystem::path& directory,
                                    const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    const std::vector<int>& closed) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid =
        start(directory, program, arguments, pipeFds[1], pipeFds[0], NO_LIMIT, {}, closed);
    close(pipeFds[1]);
    // A run that waits for something that never comes is killed after a
    // while, so that the test reports it instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    siginfo_t info{};
    // WNOWAIT leaves an ended child unreaped, so finish() can still collect its status; si_pid
    // stays 0 while the child runs. Nothing reads the pipe during this wait, so the program's
    // output has to fit in it.
    while (std::chrono::steady_clock::now() < deadline &&
           (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != pid))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The child has not been reaped, so the pid still belongs to it. A killed run comes back from
    // finish() with status 128 + 9 = 137.
    if (info.si_pid != pid) kill(pid, SIGKILL);
    return finish(Spawned{pid, pipeFds[0]}, "");
}

// Captures nothing: the output goes to the caller's descriptor, which stays open in this process,
// and the call blocks until the program ends.
int runWithStandardOutput(const std::filesystem::path& directory, const std::string& program,
                          const std::vector<std::string>& arguments, int stdoutFd) {
    const pid_t pid = start(directory, program, arguments, stdoutFd, -1);
    int status = 0;
    waitpid(pid, &status, 0);
    return exitStatusOf(status);
}

// Blocks until count bytes have come, and returns fewer only at end of file or on a read error. It
// loops because a pipe may deliver less than asked.
std::string readOutput(const Spawned& spawned, std::size_t count) {
    std::string text;
    char buffer[4096];
    while (text.size() < count) {
        // Never asks for more than is still missing, so later output stays in the pipe for
        // finish(). For count 5000 the first request is 4096 bytes and, if that is filled, the
        // next 904.
        const std::size_t want = std::min(sizeof buffer, count - text.size());
        const ssize_t n = read(spawned.outputFd, buffer, want);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Lets a test act only once the process is really asleep opening a FIFO. /proc/PID/wchan names the
// kernel function it sleeps in, and the file is opened afresh on each pass to get the current one.
// An unreadable file leaves the name empty, so the call ends in false at the timeout.
bool waitUntilBlockedOnFifo(pid_t pid, int timeoutMs) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string wchan;
        std::ifstream(proc + "/wchan") >> wchan;
        if (wchan.find("fifo") != std::string::npos || wchan.find("partner") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Takes what readOutput already returned as outputSoFar, so that run.output holds the whole
// output. Afterwards the descriptor is closed and the pid reaped, so spawned must not be used
// again.
ProgramRun finish(const Spawned& spawned, std::string outputSoFar) {
    ProgramRun run;
    run.output = std::move(outputSoFar);
    char buffer[4096];
    ssize_t n;
    // Reads to end of file before waiting: a child blocked on a full pipe would never exit. End of
    // file comes only when every process holding the write end has closed it.
    while ((n = read(spawned.outputFd, buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<std::size_t>(n));
    close(spawned.outputFd);
    int status = 0;
    waitpid(spawned.pid, &status, 0);
    run.status = exitStatusOf(status);
    return run;
}

}  // namespace testing_support
