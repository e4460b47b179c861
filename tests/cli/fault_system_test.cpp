// Faults that come from the system around a run rather than from the input's
// bytes, for both programs: a full disk, a file size limit, an output that is
// the input itself, and interrupts: at a known point of a long run, while the
// run is blocked, and ignored by the parent.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "frontend/files.hpp"
#include "support/cli.hpp"
#include "support/spawn.hpp"

namespace {

using namespace testing_support;

struct Program {
    const char* what;
    std::string path;
    std::string banner;
    std::string input;   // a name with the input's default extension
    std::string output;  // a name with the output's default extension
    Bytes valid;         // an input the program converts
    Bytes longInput;     // one whose output fills the output buffer more than twice
    std::size_t headerBytes;  // of the output
    std::size_t chunkBytes;   // of each of longInput's chunks in the output
    // A whole output's header as the run first writes it, which an early
    // end leaves: meristo's is provisional, with zero sizes.
    Bytes (*headerFirstWritten)(Bytes whole);
};

Bytes sameHeader(Bytes whole) { return Bytes(whole.begin(), whole.begin() + 44); }

Bytes provisionalAudHeader(Bytes whole) {
    std::fill(whole.begin() + 2, whole.begin() + 10, std::uint8_t{0});
    return Bytes(whole.begin(), whole.begin() + 12);
}

// What an early end after the first `length` bytes of whole leaves in the file.
Bytes earlyEnd(const Program& p, const Bytes& whole, std::size_t length) {
    Bytes kept = p.headerFirstWritten(whole);
    kept.insert(kept.end(), whole.begin() + static_cast<std::ptrdiff_t>(kept.size()),
                whole.begin() + static_cast<std::ptrdiff_t>(length));
    return kept;
}

void PrintTo(const Program& p, std::ostream* os) { *os << p.what; }

std::vector<Program> programs() {
    return {
        {"tolvane", TOLVANE, tolvaneBanner(), "SND.AUD", "OUT.WAV",
         audFile(8000, {{512, 2048, {}}, {100, 400, {}}}),
         audFile(8000, std::vector<AudChunk>(1000, AudChunk{512, 2048, {}})), 44, 2048,
         sameHeader},
        {"meristo", MERISTO, meristoBanner(), "SND.WAV", "OUT.AUD",
         wavFile(8000, std::vector<std::int16_t>(3000, 1234)),
         wavFile(8000, std::vector<std::int16_t>(1100 * 1024, 1234)), 12, 520,
         provisionalAudHeader},
    };
}

class SystemFault : public ::testing::TestWithParam<Program> {};

TEST_P(SystemFault, FullDiskEndsInRuntimeError101) {
    const Program& p = GetParam();
    TempDir dir;
    dir.write(p.input, p.valid);
    std::filesystem::create_symlink("/dev/full", dir / p.output);
    const ProgramRun run = runIn(dir.path(), p.path, {p.input, p.output});
    EXPECT_EQ(run.output, p.banner + lines({"Runtime error 101 at 0002:0002."}));
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(dir.read(p.input), p.valid);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / p.output));
}

// A write that only partly fits (the file size limit is reached within it)
// is a short write, though the write of the rest then fails with an error of
// its own (EFBIG); the part that fitted stays in the file.
TEST_P(SystemFault, WriteThatPartlyFitsUnderAFileSizeLimitIs101) {
    const Program& p = GetParam();
    TempDir dir;
    dir.write(p.input, p.valid);
    ASSERT_EQ(runIn(dir.path(), p.path, {p.input, p.output}).status, 0);
    const Bytes whole = dir.read(p.output);
    constexpr std::size_t FITS = 1000;
    ASSERT_GT(whole.size(), FITS);

    const ProgramRun run = runWithFileSizeLimit(dir.path(), p.path, {p.input, p.output}, FITS);
    EXPECT_EQ(run.output, p.banner + lines({"Runtime error 101 at 0002:0002."}));
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(dir.read(p.output), earlyEnd(p, whole, FITS));
    EXPECT_EQ(dir.read(p.input), p.valid);
}

TEST_P(SystemFault, OutputThatIsTheInputIsRefusedUntouched) {
    const Program& p = GetParam();
    // The input under a name that also is the output's (default extension):
    // named twice, named once, reached through a hard link and a symbolic link.
    const std::string both = "BOTH" + p.output.substr(p.output.find('.'));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string named;  // the output name the message shows
    };
    const std::vector<Case> cases{
        {"sameNameTwice", {both, both}, both},
        {"oneArgumentWithTheOutputExtension", {both}, both},
        {"hardLink", {both, "HARD" + p.output}, "HARD" + p.output},
        {"symbolicLink", {both, "SOFT" + p.output}, "SOFT" + p.output},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write(both, p.valid);
        std::filesystem::create_hard_link(dir / both, dir / ("HARD" + p.output));
        std::filesystem::create_symlink(both, dir / ("SOFT" + p.output));
        const ProgramRun run = runIn(dir.path(), p.path, c.args);
        EXPECT_EQ(run.output,
                  p.banner + lines({"", "Input and output are the same file : " + c.named, ""}));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(dir.read(both), p.valid);
    }
}

// The state letter of /proc/PID/stat: 'S' while the process sleeps in a call.
char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

TEST_P(SystemFault, InterruptWhileOpeningTheOutputEndsWith255) {
    const Program& p = GetParam();
    TempDir dir;
    dir.write(p.input, p.valid);
    ASSERT_EQ(mkfifo((dir / p.output).c_str(), 0600), 0);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        execl(p.path.c_str(), p.path.c_str(), p.input.c_str(), p.output.c_str(), nullptr);
        _exit(127);
    }
    close(pipeFds[1]);

    // The banner comes before the output is opened; then wait until the
    // program sleeps, which it does only in the open that waits for a reader.
    std::string console;
    char buffer[256];
    while (console.size() < p.banner.size()) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        console.append(buffer, static_cast<std::size_t>(n));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (processState(pid) != 'S' && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(processState(pid), 'S');
    kill(pid, SIGINT);

    int status = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(5)) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        console.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);

    EXPECT_TRUE(ended) << "the interrupt did not end the run";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_EQ(console, p.banner);
    EXPECT_EQ(dir.read(p.input), p.valid);
    struct stat st {};
    ASSERT_EQ(lstat((dir / p.output).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

struct InterruptSignal {
    int signal;
    int status;  // 255, or 128 + the signal for an end by that signal
};

const std::vector<InterruptSignal> INTERRUPT_SIGNALS{
    {SIGINT, 255}, {SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}};

// The full output of p's long input.
Bytes wholeLongOutput(const Program& p) {
    TempDir dir;
    dir.write(p.input, p.longInput);
    EXPECT_EQ(runIn(dir.path(), p.path, {p.input, p.output}).status, 0);
    return dir.read(p.output);
}

// The signal comes as the program's fifth write returns: the banner's two
// lines and the output's header are the first three, then the output buffer
// goes to the file twice. The chunk being added to the buffer at that moment
// is finished and handed over with the others; no chunk after it is made.
// The output is the full one up to there, with its header as first written.
TEST_P(SystemFault, InterruptKeepsEveryConvertedChunkAndNoneMore) {
    const Program& p = GetParam();
    const Bytes whole = wholeLongOutput(p);
    const std::size_t chunksMade = 2 * frontend::OutputFile::BUFFER_SIZE / p.chunkBytes + 1;
    const std::size_t kept = p.headerBytes + chunksMade * p.chunkBytes;
    ASSERT_LT(kept, whole.size());
    for (const InterruptSignal& s : INTERRUPT_SIGNALS) {
        SCOPED_TRACE(strsignal(s.signal));
        const std::vector<std::string> command =
            straceSignalAtWrite(p.path, {p.input, p.output}, s.signal, 5);
        if (command.empty()) GTEST_SKIP() << "strace cannot trace here";
        TempDir dir;
        dir.write(p.input, p.longInput);
        const ProgramRun run = runIn(dir.path(), STRACE, command);
        EXPECT_EQ(run.output, p.banner);
        EXPECT_EQ(run.status, s.status);
        EXPECT_EQ(dir.read(p.output), earlyEnd(p, whole, kept));
        EXPECT_EQ(dir.read(p.input), p.longInput);
    }
}

// An interrupt that the parent made the program ignore (a background job's
// SIGINT, the SIGHUP of a run under nohup) stays ignored: the run goes on.
TEST_P(SystemFault, IgnoredInterruptStaysIgnored) {
    const Program& p = GetParam();
    const Bytes whole = wholeLongOutput(p);
    for (const int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const std::vector<std::string> command =
            straceSignalAtWrite(p.path, {p.input, p.output}, signal, 5);
        if (command.empty()) GTEST_SKIP() << "strace cannot trace here";
        TempDir dir;
        dir.write(p.input, p.longInput);
        const ProgramRun run = finish(spawnIgnoring(dir.path(), STRACE, command, {signal}), "");
        EXPECT_EQ(run.output, p.banner + lines({"Done."}));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dir.read(p.output), whole);
    }
}

// True once the process sleeps in a write to a full pipe, within timeoutMs.
bool waitUntilBlockedWriting(pid_t pid, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string wchan;
        std::ifstream("/proc/" + std::to_string(pid) + "/wchan") >> wchan;
        if (wchan.find("pipe_write") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// True once the process has ended (it is left to be waited for), within timeoutMs.
bool endsWithin(pid_t pid, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The output is a FIFO whose reader never reads: the run blocks writing once
// the pipe is full, and an interrupt still ends it at once.
TEST_P(SystemFault, InterruptWhileBlockedWritingEndsAtOnce) {
    const Program& p = GetParam();
    for (const InterruptSignal& s : INTERRUPT_SIGNALS) {
        SCOPED_TRACE(strsignal(s.signal));
        TempDir dir;
        dir.write(p.input, p.longInput);
        ASSERT_EQ(mkfifo((dir / p.output).c_str(), 0600), 0);
        const int reader = open((dir / p.output).c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        const Spawned spawned = spawnIn(dir.path(), p.path, {p.input, p.output});
        EXPECT_TRUE(waitUntilBlockedWriting(spawned.pid, 10000));
        kill(spawned.pid, s.signal);
        const bool ended = endsWithin(spawned.pid, 5000);
        if (!ended) kill(spawned.pid, SIGKILL);
        const ProgramRun run = finish(spawned, "");
        close(reader);
        EXPECT_TRUE(ended) << "the interrupt did not end the blocked run";
        EXPECT_EQ(run.output, p.banner);
        EXPECT_EQ(run.status, s.status);
        EXPECT_EQ(dir.read(p.input), p.longInput);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, SystemFault, ::testing::ValuesIn(programs()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

}  // namespace
