// audkit on a host that does not play along: standard descriptors closed or
// full, an interrupt while audkit waits on a partner that sends or takes
// nothing, and threads that cannot be had. Each file is still exactly what
// it would be, or not there at all.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "support/audkit.hpp"
#include "support/cli.hpp"
#include "support/signals.hpp"
#include "support/spawn.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

constexpr std::uint16_t RATE = 22050;

// Every regular file under the directory, by name, with its bytes.
std::map<std::string, Bytes> filesIn(const TempDir& dir) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = dir.read(entry.path().filename().string());
    return files;
}

// Thousands of chunks that each give a warning, and a file long enough to be
// written behind on a thread of its own (100 s, 4.4 MB of PCM).
const Bytes& warnMany() {
    static const Bytes aud = [] {
        std::vector<AudChunk> chunks;
        for (int i = 0; i < 3000; ++i) chunks.push_back({100, 397, {}});
        return audFile(RATE, chunks);
    }();
    return aud;
}
const Bytes& bigAud() {
    static const Bytes aud = audFileOf(RATE, speechLikeNoise(RATE, 100, 3));
    return aud;
}

// The files audkit leaves in a directory that holds inputs, run as given:
// the bytes every other row is held against.
std::map<std::string, Bytes> filesLeftBy(const std::map<std::string, Bytes>& inputs,
                                         const std::vector<std::string>& arguments) {
    TempDir dir;
    for (const auto& [name, bytes] : inputs) dir.write(name, bytes);
    const AudkitRun run = runAudkit(dir.path(), arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    return filesIn(dir);
}

// ---- Standard descriptors -------------------------------------------------

// With 0, 1 or 2 closed, no file of audkit's own takes the closed
// descriptor: the warnings of the first file never land in the second's
// output, and every output has the bytes of a run with all three open.
TEST(AudkitHost, ClosedStandardDescriptorsLeaveEveryOutputExact) {
    const std::map<std::string, Bytes> inputs{{"warnmany.aud", warnMany()}, {"big.AUD", bigAud()}};
    const std::vector<std::string> arguments{"decode", "warnmany.aud", "big.AUD", "-j", "1"};
    const std::map<std::string, Bytes> expected = filesLeftBy(inputs, arguments);
    ASSERT_EQ(expected.size(), 4u);
    for (const std::vector<int>& closed :
         std::vector<std::vector<int>>{{0}, {1}, {2}, {1, 2}, {0, 1, 2}}) {
        std::string what = "closed:";
        for (const int fd : closed) what.append(1, ' ').append(1, static_cast<char>('0' + fd));
        SCOPED_TRACE(what);
        TempDir dir;
        for (const auto& [name, bytes] : inputs) dir.write(name, bytes);
        const ProgramRun run = runWithClosedDescriptors(dir.path(), AUDKIT, arguments, closed);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(filesIn(dir) == expected);
        EXPECT_TRUE(temporariesUnder(dir.path()).empty());
    }
}

// info's report is its whole result: where standard output cannot take it
// (closed, or a full device), the run fails.
TEST(AudkitHost, ReportThatCannotBeWrittenFailsTheRun) {
    TempDir dir;
    dir.write("x.aud", bigAud());
    const ProgramRun closed = runWithClosedDescriptors(dir.path(), AUDKIT, {"info", "x.aud"}, {1});
    EXPECT_EQ(closed.status, 1);
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(runWithStandardOutput(dir.path(), AUDKIT, {"info", "x.aud"}, full), 1);
    close(full);
    const int null = open("/dev/null", O_WRONLY);
    EXPECT_EQ(runWithStandardOutput(dir.path(), AUDKIT, {"info", "x.aud"}, null), 0);
    close(null);
}

// ---- An interrupt while audkit waits ----------------------------------------

// Waits up to timeout for the process to end, without reaping it.
bool endsWithin(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Writes the bytes of bytes from done on to the non-blocking fd, up to count
// in all, while the reader takes them, for at most a second; returns where it
// stopped.
std::size_t feed(int fd, const Bytes& bytes, std::size_t done, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (done < count && std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = write(fd, bytes.data() + done, count - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (errno == EAGAIN)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
            break;
    }
    return done;
}

struct WaitCase {
    const char* what;
    const char* command;  // run by sh in the directory; "in" is a FIFO the test feeds
    bool fedWav;          // the FIFO gets a WAV file (else an AUD file)
    const char* output;   // the name that must not exist afterwards; "" for standard output
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.what; }

class AudkitInterruptWhileWaiting : public ::testing::TestWithParam<WaitCase> {};

// The interrupt comes while audkit waits for the rest of its input (on
// standard input or a FIFO) or for its reader to take more of its output: it
// ends the run at once, by the signal, and no file takes its final name,
// not even once the input has all come.
TEST_P(AudkitInterruptWhileWaiting, EndsAtOnceAndCommitsNothing) {
    const WaitCase& c = GetParam();
    TempDir dir;
    static const Bytes wav = wavFile(RATE, speechLikeNoise(RATE, 120, 5));
    const Bytes& input = c.fedWav ? wav : bigAud();
    ASSERT_EQ(mkfifo((dir / "in").c_str(), 0600), 0);
    const Spawned run = spawnIn(dir.path(), "/bin/sh", {"-c", std::string("exec ") + c.command});
    const int fifo = open((dir / "in").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(fcntl(fifo, F_SETFL, O_NONBLOCK), 0);
    // A MiB of the input, and the rest held back; for an output that nobody
    // reads (the spawned run's standard output, not read until it ends),
    // what audkit takes before its writes stall.
    const bool stalledOutput = c.output[0] == '\0';
    std::size_t fed = feed(fifo, input, 0, std::size_t{1} << 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(run.pid, SIGINT);
    // A generous bound: the run must end without the rest of its input, or
    // without its reader. A run still there is then given all of it.
    const bool endedWhileWaiting = endsWithin(run.pid, std::chrono::seconds(5));
    if (!endedWhileWaiting) {
        const auto ignored = signal(SIGPIPE, SIG_IGN);
        for (std::size_t before = 0; fed < input.size() && fed != before;)
            fed = feed(fifo, input, before = fed, input.size());
        signal(SIGPIPE, ignored);
    }
    close(fifo);
    const ProgramRun ended = finish(run, "");
    EXPECT_TRUE(endedWhileWaiting);
    EXPECT_EQ(ended.status, 128 + SIGINT);
    if (!stalledOutput) {
        EXPECT_FALSE(dir.exists(c.output));
    }
    EXPECT_TRUE(temporariesUnder(dir.path()).empty());
}

const std::string AUDKIT_COMMAND = AUDKIT;
const std::string ENCODE_STDIN = AUDKIT_COMMAND + " encode - -o x.aud < in";
const std::string DECODE_FIFO = AUDKIT_COMMAND + " decode in -o x.wav";
const std::string DECODE_TO_PIPE = AUDKIT_COMMAND + " decode in -o -";

INSTANTIATE_TEST_SUITE_P(
    AudkitHost, AudkitInterruptWhileWaiting,
    ::testing::Values(WaitCase{"encodeFromStandardInput", ENCODE_STDIN.c_str(), true, "x.aud"},
                      WaitCase{"decodeFromFifo", DECODE_FIFO.c_str(), false, "x.wav"},
                      WaitCase{"decodeToAStalledPipe", DECODE_TO_PIPE.c_str(), false, ""}),
    [](const auto& row) { return std::string(row.param.what); });

// ---- Threads that cannot be had ---------------------------------------------

// A host at its thread limit: the output that is written behind on a thread
// of its own is written on the converting thread instead, with the same
// bytes, and the run neither aborts nor leaves a temporary.
TEST(AudkitHost, WriterThreadThatCannotStartWritesOnTheConvertingThread) {
    const std::map<std::string, Bytes> inputs{{"big.aud", bigAud()}};
    const std::vector<std::string> arguments{"decode", "big.aud", "-j", "1"};
    const std::vector<std::string> command = straceWithoutThreads(AUDKIT, arguments);
    if (command.empty()) GTEST_SKIP() << "strace cannot trace here";
    const std::map<std::string, Bytes> expected = filesLeftBy(inputs, arguments);
    TempDir dir;
    for (const auto& [name, bytes] : inputs) dir.write(name, bytes);
    const ProgramRun run = runIn(dir.path(), STRACE, command);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(filesIn(dir) == expected);
    EXPECT_TRUE(temporariesUnder(dir.path()).empty());
}

}  // namespace
