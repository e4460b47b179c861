// Faults that come from the system around a run rather than from the input's
// bytes: a full disk or console, a file size limit, a non-blocking console,
// closed standard descriptors, an output that is the input itself under
// another name or through a link, and interrupts: at each step from the
// output's creation to its first chunk, at a known point of a long run, while
// the run is blocked opening or writing its output, and ignored by the parent.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <thread>

#include "audformat/byte_order.hpp"
#include "frontend/files.hpp"
#include "platform/threads.hpp"
#include "audformat/aud_writer.hpp"
#include "support/cli.hpp"
#include "support/signals.hpp"
#include "support/spawn.hpp"
#include "platform/threads.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

struct Program {
    const char* what;
    std::string path;
    std::string banner;
    std::string input;        // a name with the input's default extension
    std::string output;       // a name with the output's default extension
    Bytes valid;              // an input the program converts
    Bytes warns;              // one it converts with a warning; empty where it has none
    Bytes longInput;          // one whose output fills the output buffer more than twice
    std::size_t headerBytes;  // of the output
    std::size_t chunkBytes;   // of each of longInput's chunks in the output
    // strace counts the writes of each thread apart. The output's buffers
    // are written by the run's own thread after the output's header, or by a
    // thread of their own while the next buffer fills. The writing thread's
    // write to the output number failingWrite fails with this many buffers of
    // bufferBytes in the file.
    int failingWrite;
    std::size_t buffersBeforeFailing;
    std::size_t bufferBytes;
    bool writtenBehind;  // the buffers go out on a thread of their own
    // The chunks of longInput in the output after an interrupt as the fifth
    // write of the run's own thread returns, at least and at most (not used
    // where a thread of its own writes).
    std::size_t chunksKeptLeast;
    std::size_t chunksKeptMost;
    // Where the program reads ahead of the chunks it adds: the chunks of
    // the blocks it has read by its first write of chunks, which an
    // interrupt then keeps; 0 where each chunk is converted as it is read.
    std::size_t chunksReadByFirstWrite;
    // A whole output's header as the run first writes it, which an early
    // end leaves: meristo's is provisional, with zero sizes.
    Bytes (*headerFirstWritten)(Bytes whole);
    // The header that describes the first `length` bytes of a whole output,
    // which an interrupted run writes over the first one in a regular file.
    Bytes (*headerDescribing)(const Bytes& whole, std::size_t length);
    // The length of valid's output at the end of each chunk, from the header
    // alone on.
    std::vector<std::size_t> validChunkEnds;
    // Checks that an output kept after an interrupt reads back as a shorter
    // file of its own: the start of what the whole one holds.
    void (*expectReadsBack)(const Bytes& kept, const Bytes& whole);
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.what; }

Bytes sameHeader(Bytes whole) { return Bytes(whole.begin(), whole.begin() + 44); }

Bytes provisionalAudHeader(Bytes whole) {
    std::fill(whole.begin() + 2, whole.begin() + 10, std::uint8_t{0});
    return Bytes(whole.begin(), whole.begin() + 12);
}

Bytes wavHeaderDescribing(const Bytes& whole, std::size_t length) {
    Bytes header(whole.begin(), whole.begin() + 44);
    aud::store32(header.data() + 4, static_cast<std::uint32_t>(length - 8));
    aud::store32(header.data() + 40, static_cast<std::uint32_t>(length - 44));
    return header;
}

// The sizes of the chunks that the first `length` bytes hold, walked chunk by chunk.
Bytes audHeaderDescribing(const Bytes& whole, std::size_t length) {
    Bytes header(whole.begin(), whole.begin() + 12);
    std::uint32_t outSize = 0;
    for (std::size_t at = 12; at + 8 <= length; at += 8u + aud::load16(whole.data() + at))
        outSize += aud::load16(whole.data() + at + 2);
    aud::store32(header.data() + 2, static_cast<std::uint32_t>(length - 12));
    aud::store32(header.data() + 6, outSize);
    return header;
}

// The lengths of an output after its header and after each chunk of these sizes.
std::vector<std::size_t> chunkEnds(std::size_t headerBytes, const std::vector<std::size_t>& sizes) {
    std::vector<std::size_t> ends{headerBytes};
    for (const std::size_t size : sizes) ends.push_back(ends.back() + size);
    return ends;
}

// Python's wave module finds as many frames as the kept file holds, and reads
// every one of them.
void expectWavReadsBack(const Bytes& kept, const Bytes& whole) {
    const std::string python = "/usr/bin/python3";
    if (access(python.c_str(), X_OK) != 0) return;
    TempDir dir;
    dir.write("KEPT.WAV", kept);
    const ProgramRun run = runIn(dir.path(), python,
                                 {"-c",
                                  "import sys, wave\n"
                                  "w = wave.open(sys.argv[1])\n"
                                  "print(w.getnframes(), len(w.readframes(w.getnframes())))",
                                  "KEPT.WAV"});
    const std::size_t frames = (kept.size() - 44) / 2;
    EXPECT_EQ(run.output, std::to_string(frames) + " " + std::to_string(2 * frames) + "\n");
    EXPECT_TRUE(std::equal(kept.begin() + 44, kept.end(), whole.begin() + 44));
}

// tolvane decodes the kept AUD file to the first samples of the whole one's.
void expectAudReadsBack(const Bytes& kept, const Bytes& whole) {
    TempDir dir;
    dir.write("KEPT.AUD", kept);
    dir.write("WHOLE.AUD", whole);
    for (const char* name : {"KEPT", "WHOLE"}) {
        const ProgramRun run = runIn(dir.path(), TOLVANE, {name});
        EXPECT_EQ(run.output, tolvaneBanner() + lines({"Done."})) << name;
    }
    const Bytes keptPcm = dir.read("KEPT.WAV");
    const Bytes wholePcm = dir.read("WHOLE.WAV");
    ASSERT_LE(keptPcm.size(), wholePcm.size());
    EXPECT_TRUE(std::equal(keptPcm.begin() + 44, keptPcm.end(), wholePcm.begin() + 44))
        << "not the first samples of the whole file";
}

// The bytes of the whole chunks that fit in `bytes`: a chunk that does not fit
// in a buffer's room goes to the next buffer whole.
std::size_t wholeChunksOf(const Program& p, std::size_t bytes) {
    return bytes / p.chunkBytes * p.chunkBytes;
}

// What an early end after the first `length` bytes of whole leaves in the file.
Bytes earlyEnd(const Program& p, const Bytes& whole, std::size_t length) {
    Bytes kept = p.headerFirstWritten(whole);
    kept.insert(kept.end(), whole.begin() + static_cast<std::ptrdiff_t>(kept.size()),
                whole.begin() + static_cast<std::ptrdiff_t>(length));
    return kept;
}

// What an interrupt after the first `length` bytes of whole leaves in a
// regular file: those bytes, under the header that describes them.
Bytes interruptedEnd(const Program& p, const Bytes& whole, std::size_t length) {
    Bytes kept = p.headerDescribing(whole, length);
    kept.insert(kept.end(), whole.begin() + static_cast<std::ptrdiff_t>(kept.size()),
                whole.begin() + static_cast<std::ptrdiff_t>(length));
    return kept;
}

// meristo's long input takes its compute threads and is three windows and
// more: the chunks of a window are added while the next window is read and
// encoded, so by its first write meristo has read two windows, and an
// interrupt during the first window's writes keeps both.
constexpr std::size_t MERISTO_LONG_SAMPLES = 3 * aud::DEFAULT_PARALLEL_WINDOW + 1100;
constexpr std::size_t MERISTO_READ_BY_FIRST_WRITE = 2 * aud::DEFAULT_PARALLEL_WINDOW / 1024;
static_assert(MERISTO_LONG_SAMPLES >= platform::PARALLEL_MIN_SAMPLES);

// Every write goes out on the run's own thread, as full buffers of bufferBytes:
// the banner's two lines and the header are the first three writes, so two
// buffers are in the file when the fifth returns, and the chunk being made
// then is finished.
std::size_t keptWritingInPlace(std::size_t bufferBytes, std::size_t chunkBytes) {
    return 2 * bufferBytes / chunkBytes + 1;
}
// The second buffer's write, after the header.
constexpr int FAILING_WRITE_IN_PLACE = 3;

// tolvane's threaded path: chunks of 2048 PCM bytes, enough of them for the
// chunk area to pass the size from which the output is written behind.
std::vector<AudChunk> threadedChunks(std::size_t count) {
    return std::vector<AudChunk>(count, AudChunk{512, 2048, {}});
}

Program threadedTolvane() {
    const std::size_t chunks = platform::WRITER_THREAD_MIN_BYTES / 4 / 520 + 1;
    std::vector<AudChunk> warning = threadedChunks(chunks);
    warning.push_back({100, 396, {}});
    // The writer's thread blocks the interrupt signals, so a signal at one of
    // its writes is never taken: the rows that need one at a known point
    // deliver it at a read of the run's own thread.
    const std::size_t perBuffer = platform::WRITER_BUFFER_BYTES / 2048;
    return {"tolvaneThreaded",
            TOLVANE,
            tolvaneBanner(),
            "SND.AUD",
            "OUT.WAV",
            audFile(8000, threadedChunks(chunks)),
            audFile(22050, warning),
            audFile(8000, threadedChunks(8 * perBuffer)),
            44,
            2048,
            5,
            4,
            platform::WRITER_BUFFER_BYTES,
            true,
            0,
            0,
            0,
            sameHeader,
            wavHeaderDescribing,
            chunkEnds(44, std::vector<std::size_t>(chunks, 2048)),
            expectWavReadsBack};
}

std::vector<Program> programs() {
    const std::size_t serialKept = keptWritingInPlace(frontend::OutputFile::BUFFER_SIZE, 2048);
    return {
        {"tolvane",
         TOLVANE,
         tolvaneBanner(),
         "SND.AUD",
         "OUT.WAV",
         audFile(8000, {{512, 2048, {}}, {100, 400, {}}}),
         audFile(22050, {{4, 16, KNOWN_CODES}, {100, 396, {}}}),
         audFile(8000, threadedChunks(1000)),
         44,
         2048,
         FAILING_WRITE_IN_PLACE,
         1,
         frontend::OutputFile::BUFFER_SIZE,
         false,
         serialKept,
         serialKept,
         0,
         sameHeader,
         wavHeaderDescribing,
         chunkEnds(44, {2048, 400}),
         expectWavReadsBack},
        threadedTolvane(),
        {"meristo",
         MERISTO,
         meristoBanner(),
         "SND.WAV",
         "OUT.AUD",
         wavFile(8000, std::vector<std::int16_t>(3000, 1234)),
         {},
         wavFile(8000, whiteNoise(MERISTO_LONG_SAMPLES)),
         12,
         520,
         FAILING_WRITE_IN_PLACE,
         1,
         frontend::OutputFile::BUFFER_SIZE,
         false,
         MERISTO_READ_BY_FIRST_WRITE,
         MERISTO_READ_BY_FIRST_WRITE,
         MERISTO_READ_BY_FIRST_WRITE,
         provisionalAudHeader,
         audHeaderDescribing,
         chunkEnds(12, {520, 520, 484}),
         expectAudReadsBack},
    };
}

std::string extensionOf(const std::string& name) { return name.substr(name.find('.')); }

// The full output of p's run on input.
Bytes wholeOutput(const Program& p, const Bytes& input) {
    TempDir dir;
    dir.write(p.input, input);
    EXPECT_EQ(runIn(dir.path(), p.path, {p.input, p.output}).status, 0);
    return dir.read(p.output);
}

Bytes wholeLongOutput(const Program& p) { return wholeOutput(p, p.longInput); }

class SystemFault : public ::testing::TestWithParam<Program> {};

// The output is a link to /dev/full. The flush that fails comes before any
// console line, so neither a warning nor "Done." is printed.
TEST_P(SystemFault, FullDiskEndsInRuntimeError101) {
    const Program& p = GetParam();
    for (const Bytes* input : {&p.valid, &p.warns}) {
        if (input->empty()) continue;
        TempDir dir;
        dir.write(p.input, *input);
        fs::create_symlink("/dev/full", dir / p.output);
        const ProgramRun run = runIn(dir.path(), p.path, {p.input, p.output});
        EXPECT_EQ(run.output, p.banner + lines({"Runtime error 101 at 0002:0002."}));
        EXPECT_EQ(run.status, 101);
        EXPECT_EQ(regularFiles(dir.path()), (std::map<std::string, Bytes>{{p.input, *input}}));
        EXPECT_TRUE(fs::is_symlink(dir / p.output));
    }
}

// A write that only partly fits (the file size limit is reached within it)
// is a short write, though the write of the rest then fails with an error of
// its own (EFBIG); the part that fitted stays in the file.
TEST_P(SystemFault, WriteThatPartlyFitsUnderAFileSizeLimitIs101) {
    const Program& p = GetParam();
    const Bytes whole = wholeOutput(p, p.valid);
    TempDir dir;
    dir.write(p.input, p.valid);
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
    // named twice, named once, spelt otherwise, reached through a hard link and
    // a symbolic link, and read through a symbolic link.
    const std::string out = extensionOf(p.output);
    const std::string both = "BOTH" + out;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string named;  // the output name the message shows
    };
    const std::vector<Case> cases{
        {"sameNameTwice", {both, both}, both},
        {"oneArgumentWithTheOutputExtension", {both}, both},
        {"otherSpelling", {both, "./" + both}, "./" + both},
        {"hardLink", {both, "HARD"}, "HARD" + out},
        {"symbolicLink", {both, "SOFT"}, "SOFT" + out},
        {"inputThroughLink", {"LINK" + extensionOf(p.input), both}, both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write(both, p.valid);
        fs::create_hard_link(dir / both, dir / ("HARD" + out));
        fs::create_symlink(both, dir / ("SOFT" + out));
        fs::create_symlink(both, dir / ("LINK" + extensionOf(p.input)));
        const auto before = regularFiles(dir.path());
        const ProgramRun run = runIn(dir.path(), p.path, c.args);
        EXPECT_EQ(run.output,
                  p.banner + lines(fatalLines("Input and output are the same file : " + c.named)));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(regularFiles(dir.path()), before);
    }
}

// Ctrl-C ends the run at once with status 255, printing nothing more. The
// output is a FIFO without a reader, so the run blocks creating it.
TEST_P(SystemFault, InterruptWhileOpeningTheOutputEndsWith255) {
    const Program& p = GetParam();
    TempDir dir;
    dir.write(p.input, p.valid);
    ASSERT_EQ(mkfifo((dir / p.output).c_str(), 0600), 0);
    const Spawned spawned = spawnIn(dir.path(), p.path, {p.input, p.output});
    // The banner comes before the output is opened.
    std::string early = readOutput(spawned, p.banner.size());
    // Where the kernel does not say what a process waits on, give it time instead.
    if (!waitUntilBlockedOnFifo(spawned.pid, 5000)) usleep(200000);
    kill(spawned.pid, SIGINT);
    const ProgramRun run = finish(spawned, std::move(early));
    EXPECT_EQ(run.output, p.banner);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(regularFiles(dir.path()), (std::map<std::string, Bytes>{{p.input, p.valid}}));
    struct stat st {};
    ASSERT_EQ(lstat((dir / p.output).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

struct InterruptSignal {
    int signal;
    int status;  // 255, or 128 + the signal for an end by that signal
};

const std::vector<InterruptSignal> INTERRUPT_SIGNALS{{SIGINT, 255},
                                                     {SIGTERM, 128 + SIGTERM},
                                                     {SIGHUP, 128 + SIGHUP}};

// The programs whose output is written by the run's own thread, which takes
// the signal strace delivers at one of its writes. tolvane's writer thread
// blocks the signals, so a signal aimed at its writes would never be taken:
// an interrupt while it writes behind, or before it writes the first chunks,
// is the row InterruptAtEachEarlyReadKeepsWhatTheRunWithoutThreadsKeeps/
// tolvaneThreaded, a signal at a read of the run's own thread (the first
// after the output's header, and those while the writer has buffers in
// hand), against the run without threads.
class SystemFaultAtAWrite : public SystemFault {};

std::vector<Program> programsWritingInPlace() {
    std::vector<Program> all = programs();
    std::erase_if(all, [](const Program& p) { return p.writtenBehind; });
    return all;
}

// The signal comes as the writing thread's fifth write returns (strace counts
// each thread's writes apart). The chunks converted by then, and where the
// program reads ahead those of every block it has read, are finished and
// handed over; no chunk after them is made. The output is the full one up to
// there, under a header that describes it, and reads back as a file of its own.
TEST_P(SystemFaultAtAWrite, InterruptKeepsEveryConvertedChunkAndNoneMore) {
    const Program& p = GetParam();
    const Bytes whole = wholeLongOutput(p);
    ASSERT_LT(p.headerBytes + p.chunksKeptMost * p.chunkBytes, whole.size());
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
        const Bytes left = dir.read(p.output);
        ASSERT_GE(left.size(), p.headerBytes);
        const std::size_t pcm = left.size() - p.headerBytes;
        EXPECT_EQ(pcm % p.chunkBytes, 0u) << "the output ends inside a chunk";
        EXPECT_GE(pcm / p.chunkBytes, p.chunksKeptLeast);
        EXPECT_LE(pcm / p.chunkBytes, p.chunksKeptMost);
        EXPECT_TRUE(left == interruptedEnd(p, whole, left.size()))
            << "not the full output's start under a header that describes it";
        p.expectReadsBack(left, whole);
        EXPECT_EQ(dir.read(p.input), p.longInput);
    }
}

// From the moment the output is created, an interrupt leaves at least the
// header: a signal on entering each system call of the run, from the open of
// the output to its first write of chunks, ends it with the header and every
// chunk converted by then, under a header that describes them. So does the
// signal sent twice, at the open and the call after it, as `timeout` sends it
// (to its command, then to the command's process group): the two count once.
TEST_P(SystemFaultAtAWrite, InterruptAtEachStepBeforeTheFirstChunkKeepsTheHeader) {
    const Program& p = GetParam();
    TempDir dir;
    dir.write(p.input, p.valid);
    const std::vector<SystemCall> calls =
        callsFromCreating(dir.path(), p.path, {p.input, p.output}, p.output);
    if (calls.empty()) GTEST_SKIP() << "strace cannot pin the calls here";
    const Bytes whole = dir.read(p.output);
    std::vector<std::vector<SystemCall>> steps;
    for (const SystemCall& call : calls) steps.push_back({call});
    ASSERT_GE(calls.size(), 2u);
    ASSERT_NE(calls[0].name, calls[1].name);
    steps.push_back({calls[0], calls[1]});
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const InterruptSignal& s = INTERRUPT_SIGNALS[i % 3];
        SCOPED_TRACE(steps[i][0].name + " " + std::to_string(steps[i][0].number) + " of " +
                     std::to_string(steps[i].size()) + ", " + strsignal(s.signal));
        fs::remove(dir / p.output);
        const ProgramRun run =
            runIn(dir.path(), STRACE,
                  straceSignalAtCalls(p.path, {p.input, p.output}, s.signal, steps[i]));
        EXPECT_EQ(run.output, p.banner);
        EXPECT_EQ(run.status, s.status);
        ASSERT_TRUE(dir.exists(p.output));
        const Bytes left = dir.read(p.output);
        EXPECT_NE(std::find(p.validChunkEnds.begin(), p.validChunkEnds.end(), left.size()),
                  p.validChunkEnds.end())
            << left.size() << " bytes: not the header and whole chunks";
        ASSERT_LE(left.size(), whole.size());
        EXPECT_TRUE(left == interruptedEnd(p, whole, left.size()));
    }
}

// A write that fails with an error other than a full disk (here EIO) ends in
// the runtime error report with that error's number; the buffers written
// before it stay in the file, and nothing after.
TEST_P(SystemFault, FailedWriteEndsInItsErrorNumber) {
    const Program& p = GetParam();
    const Bytes whole = wholeLongOutput(p);
    const std::vector<std::string> command =
        straceErrorAtWrite(p.path, {p.input, p.output}, p.output, "EIO", p.failingWrite);
    if (command.empty()) GTEST_SKIP() << "strace cannot trace here";
    TempDir dir;
    dir.write(p.input, p.longInput);
    dir.write(p.output, {});  // strace finds the file it watches by its path when it starts
    const ProgramRun run = runIn(dir.path(), STRACE, command);
    EXPECT_EQ(run.output, p.banner + lines({"Runtime error 005 at 0002:0002."}));
    EXPECT_EQ(run.status, EIO);
    const std::size_t kept =
        p.headerBytes + p.buffersBeforeFailing * wholeChunksOf(p, p.bufferBytes);
    EXPECT_TRUE(dir.read(p.output) == earlyEnd(p, whole, kept)) << "not the first buffers";
    EXPECT_EQ(dir.read(p.input), p.longInput);
}

// An interrupt that the parent made the program ignore (a background job's
// SIGINT, the SIGHUP of a run under nohup) stays ignored: the run goes on.
TEST_P(SystemFault, IgnoredInterruptStaysIgnored) {
    const Program& p = GetParam();
    const Bytes whole = wholeLongOutput(p);
    for (const int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const std::vector<std::string> command =
            straceSignalAtWrite(p.path, {p.input, p.output}, signal, 5, !p.writtenBehind);
        if (command.empty()) GTEST_SKIP() << "strace cannot trace here";
        TempDir dir;
        dir.write(p.input, p.longInput);
        const ProgramRun run = finish(spawnIgnoring(dir.path(), STRACE, command, {signal}), "");
        EXPECT_EQ(run.output, p.banner + lines({"Done."}));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dir.read(p.output), whole);
    }
}

// True once the process blocks writing to a full pipe, within timeoutMs: one
// of its threads sleeps in the write itself or in the poll that waits for
// room first, and every other thread sleeps too (a writer thread's owner
// waits once both buffers are full).
bool waitUntilBlockedWriting(pid_t pid, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ignored;
        bool writing = false;
        bool allAsleep = true;
        for (const auto& task : fs::directory_iterator(tasks, ignored)) {
            std::string wchan;
            std::ifstream(task.path() / "wchan") >> wchan;
            writing = writing || wchan.find("pipe_write") != std::string::npos ||
                      wchan.find("poll") != std::string::npos;
            std::string stat;
            std::getline(std::ifstream(task.path() / "stat"), stat);
            const std::size_t state = stat.rfind(')');
            allAsleep = allAsleep && state != std::string::npos && state + 2 < stat.size() &&
                        stat[state + 2] == 'S';
        }
        if (writing && allAsleep) return true;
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

// A FIFO as the output, opened by a reader of the test's own that reads
// nothing until it is told to.
struct PausedReader {
    TempDir dir;
    int fd = -1;
    explicit PausedReader(const Program& p) {
        dir.write(p.input, p.longInput);
        if (mkfifo((dir / p.output).c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
        fd = open((dir / p.output).c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) throw std::runtime_error("open of the FIFO");
    }
    ~PausedReader() { close(fd); }
    PausedReader(const PausedReader&) = delete;
    PausedReader& operator=(const PausedReader&) = delete;

    // Reads until the writer has closed its end, pausing pauseUs after each
    // read of up to `piece` bytes; once holdAfter bytes are in, calls `hold`
    // before it reads on.
    Bytes readToTheEnd(std::size_t piece = 65536, int pauseUs = 0, std::size_t holdAfter = SIZE_MAX,
                       const std::function<void()>& hold = {}) const {
        Bytes got;
        std::vector<std::uint8_t> buffer(piece);
        bool held = false;
        for (;;) {
            if (!held && got.size() >= holdAfter) {
                held = true;
                hold();
            }
            pollfd entry{fd, POLLIN, 0};
            poll(&entry, 1, 1000);
            const ssize_t n = read(fd, buffer.data(), buffer.size());
            if (n == 0) return got;
            if (n > 0) got.insert(got.end(), buffer.begin(), buffer.begin() + n);
            if (n > 0 && pauseUs > 0) usleep(static_cast<useconds_t>(pauseUs));
        }
    }
};

// The chunks converted by the time the run blocks on a reader that reads
// nothing: the buffer it is writing and, with a writer thread, the one that
// filled meanwhile. The chunk in hand then is not converted yet.
std::size_t convertedWhenBlocked(const Program& p) {
    if (p.chunksReadByFirstWrite != 0) return p.chunksReadByFirstWrite * p.chunkBytes;
    return (p.writtenBehind ? 2 : 1) * wholeChunksOf(p, p.bufferBytes);
}

// The reader has opened the output but reads nothing, so the run blocks once
// the pipe is full. An interrupt then waits for the reader as long as it
// takes: the run is still there half a second later, and once the reader
// reads, it gets every chunk converted, none torn, and the run ends as the
// interrupt asks.
TEST_P(SystemFault, InterruptWaitsForAPausedReaderAndKeepsEveryConvertedChunk) {
    const Program& p = GetParam();
    const Bytes whole = wholeLongOutput(p);
    for (const InterruptSignal& s : INTERRUPT_SIGNALS) {
        SCOPED_TRACE(strsignal(s.signal));
        const PausedReader reader(p);
        const Spawned spawned = spawnIn(reader.dir.path(), p.path, {p.input, p.output});
        EXPECT_TRUE(waitUntilBlockedWriting(spawned.pid, 10000));
        kill(spawned.pid, s.signal);
        const bool stillThere = !endsWithin(spawned.pid, 500);
        const Bytes got = reader.readToTheEnd();
        const bool ended = endsWithin(spawned.pid, 5000);
        if (!ended) kill(spawned.pid, SIGKILL);
        const ProgramRun run = finish(spawned, "");
        EXPECT_TRUE(stillThere) << "the run did not wait for its reader";
        EXPECT_TRUE(ended) << "the run did not end once its reader read";
        EXPECT_EQ(run.output, p.banner);
        EXPECT_EQ(run.status, s.status);
        EXPECT_TRUE(got == earlyEnd(p, whole, p.headerBytes + convertedWhenBlocked(p)))
            << "got " << got.size() << " bytes";
        EXPECT_EQ(reader.dir.read(p.input), p.longInput);
    }
}

// A reader that takes a page at a time, with a pause after each: the run,
// interrupted while it waits for room, ends after a whole chunk, and its
// output is the full one up to there. The reader stops once it has a part of
// the output, and the signal is sent while the run waits for it, so that it
// lands mid-output on a busy machine too. A program that reads ahead keeps
// every block read before the signal, which may be the whole input: its
// output is then the whole one.
TEST_P(SystemFault, InterruptWithASlowReaderEndsAfterAWholeChunk) {
    const Program& p = GetParam();
    const Bytes whole = wholeLongOutput(p);
    for (const InterruptSignal& s : INTERRUPT_SIGNALS) {
        SCOPED_TRACE(strsignal(s.signal));
        const PausedReader reader(p);
        const Spawned spawned = spawnIn(reader.dir.path(), p.path, {p.input, p.output});
        const Bytes got = reader.readToTheEnd(4096, 1000, 128 * 1024, [&] {
            EXPECT_TRUE(waitUntilBlockedWriting(spawned.pid, 10000));
            kill(spawned.pid, s.signal);
        });
        const ProgramRun run = finish(spawned, "");
        EXPECT_EQ(run.output, p.banner);
        EXPECT_EQ(run.status, s.status);
        ASSERT_GE(got.size(), p.headerBytes);
        const bool readAhead = p.chunksReadByFirstWrite != 0;
        if (!readAhead || got.size() < whole.size()) {
            EXPECT_EQ((got.size() - p.headerBytes) % p.chunkBytes, 0u)
                << "the output ends inside a chunk";
        }
        if (!readAhead) {
            EXPECT_LT(got.size(), whole.size());
        }
        EXPECT_TRUE(got == earlyEnd(p, whole, got.size())) << "not the full output's start";
    }
}

// A second interrupt while the run waits for its reader ends it at once, as
// the first one asks; the output keeps what the pipe took.
TEST_P(SystemFault, SecondInterruptDuringTheHandOverEndsAtOnce) {
    const Program& p = GetParam();
    for (const InterruptSignal& first : INTERRUPT_SIGNALS) {
        for (const int second : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(strsignal(first.signal)) + " then " + strsignal(second));
            const PausedReader reader(p);
            const Spawned spawned = spawnIn(reader.dir.path(), p.path, {p.input, p.output});
            EXPECT_TRUE(waitUntilBlockedWriting(spawned.pid, 10000));
            kill(spawned.pid, first.signal);
            const bool waited = !endsWithin(spawned.pid, 200);
            kill(spawned.pid, second);
            const bool ended = endsWithin(spawned.pid, 300);
            if (!ended) kill(spawned.pid, SIGKILL);
            const ProgramRun run = finish(spawned, "");
            EXPECT_TRUE(waited) << "the first interrupt did not wait for the reader";
            EXPECT_TRUE(ended) << "the second interrupt did not end the run at once";
            EXPECT_EQ(run.output, p.banner);
            EXPECT_EQ(run.status, first.status);
        }
    }
}

// The run's own thread reads the input; a signal at each of its first dozen
// reads of it ends the run with every chunk (or block) read before that
// read, less at most the one in hand: the same console, status and output as
// the run that can have no thread at all, whatever path takes the threads,
// the output the whole one's start under a header that describes it. A read
// number past the input's last read sends no signal: both runs end with
// "Done.".
TEST_P(SystemFault, InterruptAtEachEarlyReadKeepsWhatTheRunWithoutThreadsKeeps) {
    const Program& p = GetParam();
    const Bytes whole = wholeLongOutput(p);
    int interruptedRuns = 0;
    for (int readNumber = 1; readNumber <= 12; ++readNumber) {
        const InterruptSignal& s = INTERRUPT_SIGNALS[static_cast<std::size_t>(readNumber) % 3];
        SCOPED_TRACE("read " + std::to_string(readNumber) + ", " + strsignal(s.signal));
        ProgramRun runs[2];
        std::optional<Bytes> outputs[2];
        for (const bool withoutThreads : {false, true}) {
            TempDir dir;
            dir.write(p.input, p.longInput);
            const std::vector<std::string> command =
                straceSignalAtRead(dir.path(), p.path, {p.input, p.output}, p.input, s.signal,
                                   readNumber, withoutThreads);
            if (command.empty()) GTEST_SKIP() << "strace cannot pin a read here";
            fs::remove(dir / p.output);
            runs[withoutThreads] = runIn(dir.path(), STRACE, command);
            if (fs::exists(dir / p.output)) outputs[withoutThreads] = dir.read(p.output);
            EXPECT_EQ(dir.read(p.input), p.longInput);
        }
        const bool interrupted = runs[0].status == s.status;
        interruptedRuns += interrupted;
        EXPECT_TRUE(interrupted || runs[0].status == 0) << "status " << runs[0].status;
        EXPECT_EQ(runs[0].output, p.banner + (interrupted ? "" : lines({"Done."})));
        EXPECT_EQ(runs[1].output, runs[0].output);
        EXPECT_EQ(runs[1].status, runs[0].status);
        ASSERT_EQ(outputs[0].has_value(), outputs[1].has_value());
        if (!outputs[0]) continue;
        EXPECT_EQ(outputs[0]->size(), outputs[1]->size());
        EXPECT_TRUE(*outputs[0] == *outputs[1]) << "not the output of the run without threads";
        ASSERT_GE(outputs[0]->size(), p.headerBytes);
        EXPECT_EQ((outputs[0]->size() - p.headerBytes) % p.chunkBytes, 0u);
        const Bytes& expected = interrupted ? interruptedEnd(p, whole, outputs[0]->size()) : whole;
        EXPECT_TRUE(*outputs[0] == expected) << "not the start of the whole output";
    }
    EXPECT_GT(interruptedRuns, 1) << "the signals came after the last read";
}

// A program started with a standard descriptor closed lets no file or pipe
// of its own take its place. Without standard output the console fails as on
// the closed descriptor: the banner's write fails (EBADF) and the run ends
// with that error's number, the report unprintable, before any file is
// touched. Without standard input or error it converts as usual.
TEST_P(SystemFault, ClosedStandardDescriptors) {
    const Program& p = GetParam();
    const Bytes whole = wholeOutput(p, p.valid);
    struct Case {
        const char* what;
        std::vector<int> closed;
        bool converts;
    };
    const std::vector<Case> cases{
        {"standardOutput", {STDOUT_FILENO}, false},
        {"standardInputAndOutput", {STDIN_FILENO, STDOUT_FILENO}, false},
        {"standardError", {STDERR_FILENO}, true},
        {"standardInput", {STDIN_FILENO}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write(p.input, p.valid);
        const ProgramRun run =
            runWithClosedDescriptors(dir.path(), p.path, {p.input, p.output}, c.closed);
        if (c.converts) {
            EXPECT_EQ(run.output, p.banner + lines({"Done."}));
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(regularFiles(dir.path()),
                      (std::map<std::string, Bytes>{{p.input, p.valid}, {p.output, whole}}));
        } else {
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.status, EBADF);
            EXPECT_EQ(regularFiles(dir.path()), (std::map<std::string, Bytes>{{p.input, p.valid}}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, SystemFault, ::testing::ValuesIn(programs()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });
INSTANTIATE_TEST_SUITE_P(BothPrograms, SystemFaultAtAWrite,
                         ::testing::ValuesIn(programsWritingInPlace()),
                         [](const auto& testInfo) { return std::string(testInfo.param.what); });

// A console that cannot be written ends the run with the error code of the
// failed write (the report itself cannot be printed): a full device is 101, a
// pipe whose reader has gone is EPIPE, not a death on SIGPIPE.
TEST(TolvaneSystemFault, ConsoleFailures) {
    TempDir dir;
    const Bytes aud = audFile(22050, {{100, 400, {}}});
    dir.write("T.AUD", aud);

    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(runWithStandardOutput(dir.path(), TOLVANE, {"T"}, full), 101);
    close(full);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    close(pipeFds[0]);
    EXPECT_EQ(runWithStandardOutput(dir.path(), TOLVANE, {"T"}, pipeFds[1]), EPIPE);
    close(pipeFds[1]);

    // The banner failed, so nothing was converted.
    EXPECT_EQ(regularFiles(dir.path()), (std::map<std::string, Bytes>{{"T.AUD", aud}}));
}

// A parent may hand over a non-blocking standard output. When it fills up
// because its reader is slow, the program waits for room and goes on: every
// line arrives and the run ends as usual. The pipe is one page, and each of
// the 3000 chunks prints a warning line, so it fills many times over.
TEST(TolvaneSystemFault, NonBlockingConsoleThatFillsUpWaitsForItsReader) {
    TempDir dir;
    const std::vector<AudChunk> chunks(3000, AudChunk{4, 15, {}});
    dir.write("T.AUD", audFile(22050, chunks));
    ASSERT_EQ(runIn(dir.path(), TOLVANE, {"T"}).status, 0);
    const Bytes wav = dir.read("T.WAV");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_GE(fcntl(pipeFds[1], F_SETPIPE_SZ, 4096), 0);
    ASSERT_EQ(fcntl(pipeFds[1], F_SETFL, fcntl(pipeFds[1], F_GETFL) | O_NONBLOCK), 0);

    std::string console;
    std::thread slowReader([&console, fd = pipeFds[0]] {
        char buffer[512];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            console.append(buffer, static_cast<std::size_t>(n));
            usleep(200);
        }
    });
    const int status = runWithStandardOutput(dir.path(), TOLVANE, {"T"}, pipeFds[1]);
    close(pipeFds[1]);
    slowReader.join();
    close(pipeFds[0]);

    EXPECT_EQ(status, 0);
    std::vector<std::string> expected(3000, "Chunk size is worng in : T.AUD = 4->15");
    expected.push_back("Done.");
    EXPECT_EQ(console, tolvaneBanner() + lines(expected));
    EXPECT_EQ(dir.read("T.WAV"), wav);
}

}  // namespace
